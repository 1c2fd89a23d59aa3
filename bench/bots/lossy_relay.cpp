#include "bench/bots/lossy_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace bots {
namespace {

// Clients beyond this many get no socket of their own; their datagrams are dropped.
constexpr size_t kMaxClients = 256;
// The longest the relay sleeps between looks at its queue and its stop flag.
constexpr int kLongestWaitMs = 5;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A non-blocking datagram socket bound to a free port of 127.0.0.1, or -1.
int OpenLoopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in address = Loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint64_t AddressKey(const sockaddr_in& address) {
    return (uint64_t{ntohl(address.sin_addr.s_addr)} << 16) | ntohs(address.sin_port);
}

struct Held {
    double due = 0.0;
    uint64_t order = 0;  // keeps datagrams of equal times in arrival order
    int socket = -1;
    sockaddr_in to{};
    std::vector<uint8_t> bytes;
};

struct Later {
    bool operator()(const Held& a, const Held& b) const {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
};

}  // namespace

LossyRelay::~LossyRelay() { Stop(); }

bool LossyRelay::Start(uint16_t serverPort, const RelaySettings& settings, std::string& error) {
    Stop();
    front_ = OpenLoopbackSocket();
    if (front_ < 0) {
        error = std::string("relay socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = std::string("relay port: ") + std::strerror(errno);
        ::close(front_);
        front_ = -1;
        return false;
    }
    port_ = ntohs(bound.sin_port);
    stop_ = false;
    worker_ = std::thread([this, serverPort, settings] { Run(serverPort, settings); });
    return true;
}

void LossyRelay::Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (front_ >= 0) ::close(front_);
    front_ = -1;
    port_ = 0;
}

void LossyRelay::Run(uint16_t serverPort, RelaySettings settings) {
    std::mt19937_64 random(settings.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const sockaddr_in server = Loopback(serverPort);

    struct Client {
        sockaddr_in address{};
        int socket = -1;
    };
    std::vector<Client> clients;
    std::map<uint64_t, size_t> clientByAddress;
    std::priority_queue<Held, std::vector<Held>, Later> held;
    uint64_t order = 0;
    std::vector<uint8_t> buffer(65536);

    const auto hold = [&](int socket, const sockaddr_in& to, size_t size) {
        if (unit(random) < settings.loss) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const double delayMs = std::max(0.0, settings.delay_ms + (2.0 * unit(random) - 1.0) * settings.jitter_ms);
        held.push(Held{SteadySeconds() + delayMs / 1000.0, order++, socket, to,
                       std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size))});
    };

    std::vector<pollfd> watched;
    while (!stop_.load()) {
        const double now = SteadySeconds();
        while (!held.empty() && held.top().due <= now) {
            const Held& next = held.top();
            ::sendto(next.socket, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                     sizeof next.to);
            forwarded_.fetch_add(1, std::memory_order_relaxed);
            held.pop();
        }
        int waitMs = kLongestWaitMs;
        if (!held.empty()) {
            waitMs = std::clamp(static_cast<int>(std::ceil((held.top().due - now) * 1000.0)), 0, kLongestWaitMs);
        }
        watched.assign(1, pollfd{front_, POLLIN, 0});
        for (const Client& client : clients) watched.push_back(pollfd{client.socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), waitMs) <= 0) continue;

        if (watched[0].revents & POLLIN) {
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t size = ::recvfrom(front_, buffer.data(), buffer.size(), 0,
                                                reinterpret_cast<sockaddr*>(&from), &length);
                if (size < 0) break;
                const uint64_t key = AddressKey(from);
                auto found = clientByAddress.find(key);
                if (found == clientByAddress.end()) {
                    const int socket = clients.size() < kMaxClients ? OpenLoopbackSocket() : -1;
                    if (socket < 0) {
                        dropped_.fetch_add(1, std::memory_order_relaxed);
                        continue;
                    }
                    found = clientByAddress.emplace(key, clients.size()).first;
                    clients.push_back(Client{from, socket});
                }
                hold(clients[found->second].socket, server, static_cast<size_t>(size));
            }
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN)) continue;
            const Client& client = clients[i - 1];
            for (;;) {
                const ssize_t size = ::recv(client.socket, buffer.data(), buffer.size(), 0);
                if (size < 0) break;
                hold(front_, client.address, static_cast<size_t>(size));
            }
        }
    }
    for (const Client& client : clients) ::close(client.socket);
}

}  // namespace bots
