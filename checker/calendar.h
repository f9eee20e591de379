// The calendar of the board check and its page: the dates DATES.DEF gives,
// as LUMEN-3 compares them with today's (MM-DD-YYYY), told from dates typed
// another way, checked against the proleptic Gregorian calendar, counted
// and named. Does no I/O.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace lumen::check {

struct Date {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Date&) const = default;
};

bool leap(int year);

// Days of `month` (1 to 12) in `year`.
int days_in_month(int year, int month);

// Whether the numbers name a day of the calendar.
bool real_date(const Date& date);

// An item of the form today() gives, MM-DD-YYYY, as numbers (not yet known
// to be a real date); nullopt for any other form.
std::optional<Date> date_form(std::string_view text);

// The month, day and four-digit year of a date typed another way that still
// says them in that order ("12/25/2026", "2-14-2027"), not yet known to be a
// real date; nullopt for any other text.
std::optional<Date> loose_date_form(std::string_view text);

// "12-25-2026": the date as LUMEN-3 compares it.
std::string written(const Date& date);

// Days since 1 March of year 0 of a real date, so that consecutive days
// have consecutive numbers.
int day_number(const Date& date);

// 0 for Sunday to 6 for Saturday, of a real date.
int weekday(const Date& date);

// "January" for 1 to "December" for 12.
std::string_view month_name(int month);

// "Friday 25 December 2026", of a real date.
std::string in_words(const Date& date);

}  // namespace lumen::check
