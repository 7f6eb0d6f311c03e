#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Base of every failure the calculator raises; the GUI shows what() in its error box.
class CalcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConversionError : public CalcError {
public:
    explicit ConversionError(const std::string &text)
        : CalcError("'" + text + "' is not a valid floating point value") {}
};

class ArithmeticError : public CalcError {
public:
    using CalcError::CalcError;
};

} // namespace engine
