#pragma once
#include <span>

// One registered name with its built-in English text (UTF-8).
struct TBuiltinResourceString {
    const char *name;
    const char *english;
};

// Every resource string, in registration order.
std::span<const TBuiltinResourceString> builtinResourceStrings();
