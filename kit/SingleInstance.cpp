#include "kit/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "kit/Form.h"
#include "kit/QtMessageLoop.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr char kRequest[] = "activate\n";
constexpr char kReply[] = "ok\n";
// A peer that says nothing useful within this time is dropped.
constexpr int kPeerTimeoutMs = 2000;

// Closes a descriptor when the scope ends unless released.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
    std::string received;
};

SingleInstance::SingleInstance(std::u16string className, std::u16string title, const fs::path& phone)
    : className_(std::move(className)), title_(std::move(title)) {
    std::error_code ec;
    fs::path absolute = fs::absolute(phone, ec);
    if (ec) absolute = phone;
    phone_ = fs::weakly_canonical(absolute, ec);
    if (ec) phone_ = absolute.lexically_normal();
    // A trailing separator would make "phone/" a different name from "phone".
    if (!phone_.has_filename() && phone_.has_parent_path()) phone_ = phone_.parent_path();

    // Any phone path gives a short, valid socket name; the runtime folder is private to
    // the user (mode 0700), so nobody else can plant a listener under it.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromStdString(phone_.string()));
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QString::fromStdU16String(className_).toUtf8());
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QString::fromStdU16String(title_).toUtf8());
    const QString file = "zelvanet-" + QString::fromLatin1(hash.result().toHex().left(24));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    socketPath_ = (dir.isEmpty() ? QDir::temp().filePath(file) : QDir(dir).filePath(file)).toStdString();
}

SingleInstance::~SingleInstance() {
    connections_.clear();
    listener_.reset();
    if (listenFd_ >= 0) {
        // Only the lock holder ever binds the name, so it is still ours to remove.
        ::unlink(socketPath_.c_str());
        ::close(listenFd_);
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

SingleInstance::Claim SingleInstance::ClaimPhone(const std::function<bool(std::string*)>& prepare,
                                                 std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return Claim::Failed;
    };
    if (lockFd_ >= 0) return Claim::Ours;
    std::error_code ec;
    const fs::path parent = phone_.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return fail("cannot create " + parent.string() + ": " + ec.message());

    // The containing folder's lock covers looking at the phone folder and making a phone
    // in it; it goes when this function returns.
    Fd parentLock{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parentLock.fd < 0) return fail(SystemError("cannot open " + parent.string()));
    while (::flock(parentLock.fd, LOCK_EX) != 0)
        if (errno != EINTR) return fail(SystemError("cannot lock " + parent.string()));

    // A phone another copy holds is never prepared again: its lock says so first.
    if (fs::is_directory(phone_, ec)) {
        Fd probe{::open((phone_ / kLockFile).c_str(), O_RDONLY | O_CLOEXEC)};
        if (probe.fd >= 0 && ::flock(probe.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return Claim::Running;
    }
    std::string why;
    if (prepare && !prepare(&why)) return fail(why.empty() ? phone_.string() + " cannot be used" : why);
    if (!fs::is_directory(phone_, ec)) return fail(phone_.string() + " is not a folder");

    Fd lock{::open((phone_ / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (lock.fd < 0) return fail(SystemError("cannot open " + (phone_ / kLockFile).string()));
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Claim::Running;
        return fail(SystemError("cannot lock " + (phone_ / kLockFile).string()));
    }
    lockFd_ = lock.Release();
    // The pid helps a person who wonders which process holds the phone.
    // Written over the last holder's; cut only where that was longer (a truncation to
    // nothing costs a file-system journal commit at every start).
    const std::string pid = std::to_string(::getpid()) + "\n";
    struct stat st {};
    if (::pwrite(lockFd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size()) &&
        ::fstat(lockFd_, &st) == 0 && st.st_size > static_cast<off_t>(pid.size())) {
        [[maybe_unused]] const int cut = ::ftruncate(lockFd_, static_cast<off_t>(pid.size()));
    }

    // Listening before the containing folder is unlocked: a start that waited for it
    // finds the listener ready. Without one the phone is still claimed; later starts end
    // without bringing anything to the front.
    std::string listenError;
    if (!Listen(&listenError)) std::fprintf(stderr, "zelvanet: %s\n", listenError.c_str());
    return Claim::Ours;
}

bool SingleInstance::Listen(std::string* error) {
    sockaddr_un address;
    if (!FillAddress(socketPath_, &address)) {
        *error = "socket path too long: " + socketPath_;
        return false;
    }
    Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (fd.fd < 0) {
        *error = SystemError("cannot make a socket");
        return false;
    }
    // Whatever has the name now was left by a run that held the lock before and is gone.
    ::unlink(socketPath_.c_str());
    if (::bind(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.fd, 16) != 0) {
        *error = SystemError("cannot listen on " + socketPath_);
        return false;
    }
    ::chmod(socketPath_.c_str(), 0600);
    listenFd_ = fd.Release();
    listener_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(listener_.get(), &QSocketNotifier::activated, listener_.get(), [this] { Accept(); });
    return true;
}

void SingleInstance::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                         connection->notifier.get(), [this, fd] { Read(fd); });
        connection->deadline = std::make_unique<QTimer>();
        connection->deadline->setSingleShot(true);
        QObject::connect(connection->deadline.get(), &QTimer::timeout, connection->deadline.get(),
                         [this, fd] { Drop(fd); });
        connection->deadline->start(kPeerTimeoutMs);
        connections_[fd] = std::move(connection);
    }
}

void SingleInstance::Read(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return Drop(fd);
    c.received.append(buffer, static_cast<size_t>(n));
    const size_t end = c.received.find('\n');
    if (end == std::string::npos) {
        // Nothing longer than the request is ever expected.
        if (c.received.size() >= sizeof kRequest) Drop(fd);
        return;
    }
    if (c.received.compare(0, end + 1, kRequest) == 0) {
        ++activations_;
        Activate();
        [[maybe_unused]] const ssize_t w = ::send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
    }
    Drop(fd);
}

void SingleInstance::Drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // The notifier or timer whose signal runs now must outlive this call.
    Connection* c = it->second.release();
    connections_.erase(it);
    c->notifier->setEnabled(false);
    c->deadline->stop();
    c->notifier.release()->deleteLater();
    c->deadline.release()->deleteLater();
    ::close(c->fd);
    delete c;
}

void SingleInstance::Activate() {
    // An open dialog is what the user must answer: it comes forward, not the window
    // beneath it. Windows not shown yet (start-up still running) stay hidden.
    if (auto* modal = dynamic_cast<Form*>(QApplication::activeModalWidget()); modal && modal->isVisible()) {
        modal->BringToFront();
        return;
    }
    if (QtMessageLoop* loop = QtMessageLoop::Instance()) {
        if (Form* main = Form::FromHandle(loop->FindWindow(className_, title_)); main && main->isVisible()) {
            main->BringToFront();
            return;
        }
    }
    const std::vector<Form*>& forms = Form::All();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        if ((*it)->isVisible()) {
            (*it)->BringToFront();
            return;
        }
    }
}

bool SingleInstance::ActivateRunning(int timeoutMs) {
    sockaddr_un address;
    if (!FillAddress(socketPath_, &address)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        return static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    // The holder may be between taking its lock and listening: try again for a while.
    Fd fd;
    for (;;) {
        fd.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd.fd < 0) return false;
        if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        ::close(fd.Release());
        if (left() == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, left())));
    }
    if (::send(fd.fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest - 1))
        return false;
    std::string reply;
    while (reply.size() < sizeof kReply - 1) {
        pollfd p{fd.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[8];
        const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        reply.append(buffer, static_cast<size_t>(n));
    }
    return reply == kReply;
}

}  // namespace kit
