#pragma once
#include <QString>

// The number of running processes whose executable file name equals
// `exeFileName`, compared without regard to letter case. A process whose
// executable link cannot be read (another user's) is judged by its command
// name, which the kernel cuts to 15 characters.
int countInstancesOf(const QString &exeFileName, const QString &procRoot = QStringLiteral("/proc"));

// countInstancesOf() for this program's own executable, this process included.
int countOwnInstances();

// The claim of one running tool on its settings folder: a lock file in it,
// held while the process lives. Only the tools that share a folder share its
// files, so only they count as other instances; another user's copy, or any
// program that happens to carry the same file name, does not. The kernel
// drops the lock when its process ends, however it ends.
class TSettingsFolderLock {
public:
    explicit TSettingsFolderLock(const QString &dir);
    ~TSettingsFolderLock();
    TSettingsFolderLock(const TSettingsFolderLock &) = delete;
    TSettingsFolderLock &operator=(const TSettingsFolderLock &) = delete;

    // True when another running tool holds the folder. A lock file that
    // cannot be made (a folder we cannot write) claims nothing: the saves
    // then fail and say so themselves.
    bool sharedWithAnother() const { return m_shared; }
    // 2 when shared (at least one other tool uses the folder), else 1.
    int instanceCount() const { return m_shared ? 2 : 1; }
    QString folder() const { return m_dir; }

    static QString lockFileName() { return QStringLiteral("ZeqIO.lock"); }

private:
    QString m_dir;
    int m_fd = -1;
    bool m_shared = false;
};
