#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The translatable captions of the main window, in the order the language
// switch sets them: which control takes which resource string.
struct TCaptionEntry {
    enum TKind {
        Control,       // a button, action, label, group or bar item of the window
        GridRow,       // a parameter row; one resource string per cell
        GridCategory,  // a category row of the parameter grid
        Indicator,     // a dial meter or thermometer of the I/O page
        Header,        // a header label of the I/O page (device name, versions)
    };
    QString control;
    TKind kind = Control;
    QStringList resNames;
};

// The entries for a product kind: the identity-packet row takes
// resCptMultiIdentity on kinds 11 and 13 and resCptMultiIdentityIMEI otherwise.
QList<TCaptionEntry> mainCaptionEntries(int productKind);

// The window caption "ZEQ-<model> V<major.minor.release>"; the model is empty
// for a kind outside 11..14.
QString mainWindowCaption(int productKind, const QString &version);
// The model name of the caption: "TR8-LW", "TR8-LC", "TR4T-LW", "TR4T-LC".
QString captionModelName(int productKind);
// "%d.%d.%d" of a version text such as "1.1.7"; empty when it is none.
QString fileVersionText(const QString &version);
