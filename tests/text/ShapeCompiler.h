// A small shape compiler for the tests: shape descriptions in their text form
// (.shp) to the bytes of a compiled shape file, so that fixtures are written
// here as readable descriptions. Written from the public description of
// shape definitions:
//   *number,defbytes,name      then spec bytes, comma separated, ending in 0
//   *0,4,name / above,below,modes,0                        text font header
//   *UNIFONT,6,name / above,below,modes,encoding,type,0    Unicode font
//   *BIGFONT nchars,nranges,b1,e1,...                      big font, then *0
// Numbers with a leading 0 are hexadecimal; parentheses only group. A
// negative octant specification (codes 10 and 11) sets the direction bit;
// other negative bytes are two's complement. After code 7, a number is one
// byte in a plain font and two in a Unicode or big font; "7,0,..." in a big
// font whose header has five bytes is the extended form (number, x, y, w, h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shxtest {

// Throws std::runtime_error naming the record on a mistake (a defbytes count
// that does not match the bytes, a value out of range).
std::vector<std::uint8_t> compileShp(std::string_view source);

// Writes bytes to a file; throws when it cannot.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, std::string_view text);

}  // namespace shxtest
