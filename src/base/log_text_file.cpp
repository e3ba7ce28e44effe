/*
 * Gathers the rows as UTF-8 in a block and hands each full block to a QSaveFile, which replaces
 * the target only on commit().
 */
#include "base/log_text_file.h"

#include <QSaveFile>

#include "base/log_model.h"

QString saveLogText(const TLogModel &model, const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // Written in blocks: a million lines never sit in memory twice.
    QByteArray block;
    constexpr qsizetype kBlockBytes = 1 << 20;
    for (int i = 0; i < model.lineCount(); ++i) {
        block += model.lineView(i).toUtf8();
        block += '\n';
        // The last row forces out a part-filled block; an empty log skips the loop and commits an
        // empty file.
        if (block.size() >= kBlockBytes || i + 1 == model.lineCount()) {
            if (file.write(block) != block.size()) {
                file.cancelWriting();
                return file.errorString();
            }
            block.clear();
        }
    }
    if (!file.commit()) return file.errorString();
    return {};
}
