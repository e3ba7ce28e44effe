#pragma once
#include "app/language_file.h"

#include <span>

// One entry of the built-in translation table (UTF-8).
struct TBuiltinTranslation {
    const char *name;
    const char *text;
};

// The Chinese entries of the built-in table.
std::span<const TBuiltinTranslation> builtinChineseTranslations();

// The built-in language table: "[2052]" with the Chinese entries and "[Custom
// Resource Strings]" with every registered name and its built-in English text.
// Written to Language.ini when the tool starts without one.
TLanguageTable builtinLanguageTable();

// The "[Custom Resource Strings]" section as the registry has it now.
TLanguage customResourceStrings();
