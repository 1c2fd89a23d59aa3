/*
 * Runs admission requests on one background thread, so that the caller does not wait for the
 * service. Commands enter a bounded queue, the worker takes them one at a time in order, and
 * answers collect in a second queue until Poll fetches them. One mutex guards both queues and is
 * not held during a request. Answers carry the id of their command, and a command that fails or
 * finds the queue full is answered with a failure.
 */
#include "infra/adapters/account_admission_adapter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "infra/adapters/accounts/http_client.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/adapters/admission_service_protocol.h"
#include "infra/crypto/crypto.h"

namespace infra::adapters {

namespace {

using application::server::AdmissionChallenge;
using application::server::AdmissionResult;
using application::server::PlayerCheckRequest;

// Picks the failure that fits the command: a failed check for a batch of players, an unavailable
// redeem for a ticket.
AdmissionResult FailureAnswer(const AdmissionCommand& command) {
    if (command.check) return FailedCheck(command.id);
    return UnavailableRedeem(command.id);
}

}  // namespace

class AccountAdmissionAdapter::Impl {
public:
    explicit Impl(AdmissionAdapterOptions moved) : options_(std::move(moved)) {
        http_.origin = options_.apiOrigin;
        http_.allowDevelopmentOrigin = options_.allowDevelopment;
        http_.allowLoopbackOrigin = options_.allowLoopback;
        http_.allowInstancePath = false;
        // The checks throw before the thread is started, so a failed construction leaves no
        // running thread behind.
        if (!accounts::ValidOrigin(http_) || !accounts::ParseUuid(options_.serverId)) {
            throw std::runtime_error("Invalid admission configuration");
        }
        if (!accounts::ValidServiceCredential(options_.secret)) throw std::runtime_error("Invalid service credential");
        worker_ = std::thread([this] { Work(); });
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex: otherwise the worker could test its condition, miss the
            // notification and then sleep for good. Commands still queued are dropped unanswered.
            stop_.exchange(true);
            commands_.clear();
        }
        wake_.notify_all();
        // Waits for a request in progress, since the worker uses the members until it returns.
        if (worker_.joinable()) worker_.join();
    }

    void Queue(AdmissionCommand command) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_.load()) return;
            if (commands_.size() >= kMaxQueuedAdmissionCommands) {
                // Answered at once, past the reply limit, so that nobody waits
                // on a request that was never made.
                replies_.push_back(FailureAnswer(command));
                return;
            }
            commands_.push_back(std::move(command));
        }
        // Sent after the lock is released, so the woken worker does not run straight into it.
        wake_.notify_all();
    }

    // An answer that needs no request, kept like a full queue's answers.
    void Answer(AdmissionResult result) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_.load()) replies_.push_back(std::move(result));
    }

    // Returns at once, with nothing if no answer is ready; the oldest answer comes first.
    std::optional<AdmissionResult> Poll() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (replies_.empty()) return std::nullopt;
        AdmissionResult front = std::move(replies_.front());
        replies_.pop_front();
        return front;
    }

private:
    void Work() {
        for (;;) {
            AdmissionCommand command;
            {
                // The lock ends with this block, which keeps Queue and Poll usable while a request
                // runs.
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_.load() || !commands_.empty(); });
                if (stop_.load()) return;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            // Prepared in advance: if processing throws, the assignment never happens and this
            // failure is what gets sent.
            AdmissionResult result = FailureAnswer(command);
            try {
                result = ProcessAdmissionCommand(http_, options_.secret, command);
            } catch (const std::exception&) {
                // A reply that breaks the service's rules admits nobody.
            }
            Emit(std::move(result));
        }
    }

    void Emit(AdmissionResult result) {
        // Failures added by Queue and Answer may exceed the limit, yet they count here and can
        // leave no room for a worker's answer.
        std::lock_guard<std::mutex> lock(mutex_);
        // A dropped answer is bounded by the flow's deadlines and timeouts.
        if (replies_.size() < kMaxQueuedAdmissionResults) replies_.push_back(std::move(result));
    }

    AdmissionAdapterOptions options_;
    accounts::HttpOptions http_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AdmissionCommand> commands_;
    std::deque<AdmissionResult> replies_;
    std::atomic<bool> stop_{false};
    // Declared last, so the queues, mutex and flag exist before the thread does.
    std::thread worker_;
};

AccountAdmissionAdapter::AccountAdmissionAdapter(AdmissionAdapterOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

AccountAdmissionAdapter::~AccountAdmissionAdapter() = default;

// A failure to get random bytes becomes an empty result instead of an exception; the caller has to
// check for it.
std::optional<AdmissionChallenge> AccountAdmissionAdapter::NewChallenge() {
    try {
        return accounts::RandomBytes();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AccountAdmissionAdapter::Redeem(uint64_t requestId, const application::MsgAccountProof& proof,
                                     const AdmissionChallenge& challenge) {
    // Only a canonical ticket id is ever put into a request body.
    if (!accounts::ParseUuid(proof.ticketId)) {
        application::server::AdmissionReply refused = UnavailableRedeem(requestId);
        refused.error = application::server::kInvalidTicket;
        // The refusal takes the reply queue too, so the caller learns of it through Poll, as with
        // any other answer.
        impl_->Answer(std::move(refused));
        return;
    }
    AdmissionCommand command;
    command.id = requestId;
    command.ticketId = proof.ticketId;
    command.proof = proof.proof;
    command.challenge = challenge;
    impl_->Queue(std::move(command));
}

// Copies the player list, so the caller may change its own afterwards. The check flag selects the
// kind of failure answer.
void AccountAdmissionAdapter::CheckPlayers(uint64_t batchId, const std::vector<PlayerCheckRequest>& players) {
    AdmissionCommand command;
    command.id = batchId;
    command.players = players;
    command.check = true;
    impl_->Queue(std::move(command));
}

std::optional<AdmissionResult> AccountAdmissionAdapter::Poll() { return impl_->Poll(); }

}  // namespace infra::adapters
