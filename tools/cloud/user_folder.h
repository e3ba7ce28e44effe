#pragma once
#include <QString>

// The folder where a plain `zeqio-cloud` (no --dir) keeps its CA and says
// where it listens, so that the tool of the same user finds it with no
// setting: <runtime folder>/zeqio-cloud, the runtime folder being
// $XDG_RUNTIME_DIR or Qt's own fallback for it, private to the user.
// One simulator holds it at a time (a lock file in it).
class TUserFolder {
public:
    TUserFolder();
    ~TUserFolder();
    TUserFolder(const TUserFolder &) = delete;
    TUserFolder &operator=(const TUserFolder &) = delete;

    // Made, and ours until we end; false when another simulator holds it or
    // it cannot be made.
    bool Claim(QString *why);
    QString Path() const { return m_path; }
    // The [Cloud] keys of Cfg.ini, written whole; removed again when we end.
    bool Publish(const QString &restBase, const QString &pushHost, quint16 pushPort, const QString &caFile,
                 QString *error);

    static QString DefaultPath();
    static QString EndpointFileName() { return QStringLiteral("cloud.ini"); }

private:
    QString m_path;
    int m_fd = -1;
    bool m_published = false;
};
