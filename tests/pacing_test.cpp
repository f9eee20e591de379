// Pacing a screen at a modem's speed, with the console's sending and waiting
// played by the test: what goes out in which bursts, and what a key or the
// end of input does to the rest.
#include "line/pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumen {
namespace {

std::vector<std::string> g_bursts;
std::vector<WhileWaiting> g_answers;  // what each wait gives, in turn; then nothing
std::size_t g_waits = 0;

void record(std::string_view bytes) { g_bursts.emplace_back(bytes); }

WhileWaiting answer(std::chrono::milliseconds) {
  const std::size_t turn = g_waits++;
  return turn < g_answers.size() ? g_answers[turn] : WhileWaiting::nothing;
}

std::string joined() {
  std::string all;
  for (const std::string& burst : g_bursts) all += burst;
  return all;
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bursts.clear();
    g_answers.clear();
    g_waits = 0;
    set_pace(115200);  // 11,520 bytes a second: 230 bytes every 20 ms
    start_paced_screen();
  }
  void TearDown() override { set_pace(0); }
  const std::string screen_ = std::string(1000, 'x') + "end";
};

TEST_F(Pacing, SendsTheScreenInBurstsOfTheLinesSpeed) {
  ASSERT_TRUE(pacing());
  EXPECT_EQ(send_paced(screen_, {record, answer}), "");
  EXPECT_EQ(joined(), screen_);
  ASSERT_EQ(g_bursts.size(), 5u);
  for (std::size_t i = 0; i + 1 < g_bursts.size(); ++i) EXPECT_EQ(g_bursts[i].size(), 230u) << "burst " << i;
}

TEST_F(Pacing, AKeyAsksForTheRestAtOnce) {
  g_answers = {WhileWaiting::nothing, WhileWaiting::key};
  const std::string_view rest = send_paced(screen_, {record, answer});
  EXPECT_EQ(joined() + std::string(rest), screen_) << "nothing lost, nothing twice";
  EXPECT_FALSE(rest.empty());
  EXPECT_FALSE(pacing()) << "the rest of this screen is not paced";
  EXPECT_EQ(send_paced("more", {record, answer}), "more");
  start_paced_screen();
  EXPECT_TRUE(pacing()) << "the next screen is paced again";
}

TEST_F(Pacing, TheEndOfInputStillSendsTheScreenAtItsPace) {
  g_answers.assign(100, WhileWaiting::ended);
  EXPECT_EQ(send_paced(screen_, {record, answer}), "");
  EXPECT_EQ(joined(), screen_);
  EXPECT_EQ(g_bursts.size(), 5u);
}

TEST_F(Pacing, NoSpeedSendsNothingItself) {
  set_pace(0);
  EXPECT_FALSE(pacing());
  EXPECT_EQ(send_paced(screen_, {record, answer}), screen_);
  EXPECT_TRUE(g_bursts.empty());
}

}  // namespace
}  // namespace lumen
