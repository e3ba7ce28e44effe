#include "link/boot_prompt.h"

#include "base/process_state.h"

namespace {

const QByteArray kMenuLine = QByteArrayLiteral("'F': update firmware\r\n");
const QByteArray kConfirmLine = QByteArrayLiteral("Sure to update, 'Y' or 'N'\r\n>");

}  // namespace

TBootPromptStep TBootPrompt::feed(const QByteArray &block) {
    // The receiver's "C" comes alone, a second after the last text.
    if (block == "C") {
        m_tail.clear();
        return {QByteArray(), TProcessState::LinkXModem};
    }
    m_tail += block;
    TBootPromptStep step;
    // What follows a text answered stays: it may hold the start of the next one.
    if (const qsizetype at = m_tail.indexOf(kMenuLine); at >= 0) {
        m_tail.remove(0, at + kMenuLine.size());
        step = {QByteArrayLiteral("F"), TProcessState::LinkBootAnswered};
    } else if (const qsizetype at = m_tail.indexOf(kConfirmLine); at >= 0) {
        m_tail.remove(0, at + kConfirmLine.size());
        step = {QByteArrayLiteral("Y"), std::nullopt};
    }
    if (m_tail.size() > TailSize) m_tail.remove(0, m_tail.size() - TailSize);
    return step;
}
