#include "link/boot_prompt.h"

#include "base/process_state.h"

TBootPromptStep bootPromptStep(const QByteArray &block) {
    if (block.contains("'F': update firmware\r\n")) return {QByteArrayLiteral("F"), TProcessState::LinkBootAnswered};
    if (block.contains("Sure to update, 'Y' or 'N'\r\n>")) return {QByteArrayLiteral("Y"), std::nullopt};
    if (block == "C") return {QByteArray(), TProcessState::LinkXModem};
    return {};
}
