// Calendar arithmetic on day numbers counted from 1 March 1900, and dates as
// text in five styles.  Every year divisible by four is a leap year, which
// holds from 1 March 1900 to 28 February 2100.
#include "util/calendar.h"

namespace util {

namespace {

// The longest length of each month; February's 29th is checked separately.
const uint16_t MONTH_DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const MONTH_NAMES[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

constexpr int32_t LAST_DAY = 72989;  // 31 December 2099

// Month 1 to 12, no 29 February outside a year divisible by four, and a day
// within the month.
bool valid_date(uint16_t year, uint16_t month, uint16_t day) {
    if (month == 0 || month > 12) return false;
    if (month == 2 && day == 29 && year % 4 != 0) return false;
    return day != 0 && day <= MONTH_DAYS[month - 1];
}

// The year in decimal, right-aligned in (at least) four characters.
PString<8> year_text(uint16_t year) {
    PString<8> y;
    y.clear();
    char digits[12];
    unsigned n = format_decimal(year, digits);
    if (n < 4) y.append_fill(' ', 4 - n);
    y.append(digits, n);
    return y;
}

}  // namespace

int32_t DAY_NUMBER(uint16_t year, uint16_t month, uint16_t day) {
    if (year >= 100 && year < 1900) return -1;
    if (year < 100) year = static_cast<uint16_t>(year + 1900);
    if (!valid_date(year, month, day)) return -1;
    if (year == 1900 && month <= 2) return -1;  // before day 0

    // Years counted from March: m = 0 for March up to 11 for February.
    int32_t y = year - 1900;
    int32_t m;
    if (month > 2) {
        m = month - 3;
    } else {
        m = month + 9;
        y -= 1;
    }
    return (y * 1461) / 4 + (m * 153 + 2) / 5 + day - 1;
}

void DAY_TO_DATE(int32_t n, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
    year = month = day = weekday = 0;
    if (n < 0 || n > LAST_DAY) return;

    int32_t t = 4 * n + 3;
    int32_t y = t / 1461 + 1900;
    int32_t r = t % 1461;
    int32_t u = (r / 4) * 5 + 2;
    int32_t m = u / 153;
    day = static_cast<uint16_t>((u % 153) / 5 + 1);
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    year = static_cast<uint16_t>(y);
    month = static_cast<uint16_t>(m);
    weekday = static_cast<uint16_t>((n + 4) % 7);  // day 0 was a Thursday
}

int32_t DAYS_BETWEEN(uint16_t year1, uint16_t month1, uint16_t day1,
                     uint16_t year2, uint16_t month2, uint16_t day2) {
    int32_t a = DAY_NUMBER(year1, month1, day1);
    int32_t b = DAY_NUMBER(year2, month2, day2);
    if (a < 0 || b < 0) return -1;
    return b - a;
}

MaxString DATE_TEXT(uint16_t year, uint16_t month, uint16_t day, uint16_t style) {
    MaxString out;
    out.clear();
    if (year < 100) year = static_cast<uint16_t>(year + 1900);
    if (!valid_date(year, month, day)) return out;

    PString<8> y = year_text(year);
    const char* yy = y.data() + y.length() - 2;  // the last two characters
    PString<2> mm, dd;
    mm.clear();
    dd.clear();
    append_two_digits(mm, month);
    append_two_digits(dd, day);
    const char* name = MONTH_NAMES[month - 1];

    switch (style) {
        case 0:
            out.append(mm); out.append('/'); out.append(dd); out.append('/'); out.append(yy, 2);
            break;
        case 1:
            out.append(dd); out.append('-'); out.append(mm); out.append('-'); out.append(yy, 2);
            break;
        case 2:
            out.append(mm); out.append('/'); out.append(dd); out.append('/'); out.append(y);
            break;
        case 3:
            out.append(dd); out.append(' '); out.append(name, 3); out.append(' '); out.append(yy, 2);
            break;
        case 4:
            out.append(name); out.append(' '); append_decimal(out, day); out.append(", ");
            out.append(y);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace util
