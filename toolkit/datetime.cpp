// Today's date and the current time, each as one 14-character line.
#include "platform/console.h"
#include "platform/pc.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

// DATE: yy/mm/dd
void SHOW_DATE(int column, int row) {
    uint16_t year;
    uint8_t month, day, weekday;
    pc::get_date(year, month, day, weekday);
    PString<14> line;
    line.assign("DATE: ");
    append_two_digits(line, year % 100);
    line.append('/');
    append_two_digits(line, month);
    line.append('/');
    append_two_digits(line, day);
    GOTO_CHECKED(column, row);
    con::writeln(line);
}

// Six blanks, then h:mm on twelve hours with a blank before a one-digit hour,
// a blank and AM or PM.
void SHOW_TIME(int column, int row) {
    uint8_t hour, minute, second, hundredths;
    pc::get_time(hour, minute, second, hundredths);
    const char* suffix = hour < 12 ? "AM" : "PM";
    if (hour > 12) hour = static_cast<uint8_t>(hour - 12);
    PString<14> line;
    line.assign("      ");
    if (hour < 10) line.append(' ');
    append_decimal(line, hour);
    line.append(':');
    append_two_digits(line, minute);
    line.append(' ');
    line.append(suffix);
    GOTO_CHECKED(column, row);
    con::writeln(line);
}

}  // namespace toolkit
