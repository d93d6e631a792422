// Numbers written into machine-read text such as PDF operators. A document carries tens of
// thousands of them, and a general formatter spends several times longer on each than these,
// which write the same characters.
#pragma once

#include <cstdint>
#include <string>

namespace nolt::decimal {

// `v` with exactly `digits` digits after the point, as printf's "%.*f" writes it.
void appendFixed(std::string& out, double v, int digits);

// The shortest fixed-point decimal that reads back as `v`, never in exponent form.
void appendShortest(std::string& out, double v);

// `v` as four or more upper-case hexadecimal digits, as printf's "%04X" writes it.
void appendHex4(std::string& out, uint32_t v);

void appendInt(std::string& out, int64_t v);

}  // namespace nolt::decimal
