#pragma once
#include <QString>

#include "link/answer_assembler.h"

// A short word for why the assembler dropped bytes, for the tests' expected steps.
inline QString whyName(TAnswerAssembler::TWhy why) {
    using TWhy = TAnswerAssembler::TWhy;
    switch (why) {
    case TWhy::None: return QString();
    case TWhy::NotAFrame: return QStringLiteral("stray");
    case TWhy::OtherAddress: return QStringLiteral("address");
    case TWhy::OtherFunction: return QStringLiteral("function");
    case TWhy::WrongLength: return QStringLiteral("length");
    case TWhy::NoRequest: return QStringLiteral("unasked");
    case TWhy::Superseded: return QStringLiteral("superseded");
    case TWhy::Unfinished: return QStringLiteral("unfinished");
    }
    return QStringLiteral("?");
}
