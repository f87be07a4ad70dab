#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/mount.h>

// A small tmpfs mounted over a folder for the length of a test; needs CAP_SYS_ADMIN.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, const QByteArray& options) : folder_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remountReadOnly() {
        return ::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};
