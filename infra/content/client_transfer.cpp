#include "infra/content/client_transfer.h"

#include <utility>

namespace infra::content {

bool IsContentPacket(const uint8_t* data, uint64_t size) {
    if (data == nullptr || size == 0) return false;
    const uint8_t kind = data[0];
    return (kind >= 23 && kind <= 26) || kind == 34 || kind == 35;
}

ClientTransfer::ClientTransfer(ClientOptions options) : options_(std::move(options)) {}

ClientTransfer::~ClientTransfer() = default;

bool ClientTransfer::Receive(const uint8_t* data, uint64_t size) { return IsContentPacket(data, size); }

std::optional<application::MapDocument> ClientTransfer::Poll(const SendFunction&) { return std::nullopt; }

void ClientTransfer::Cancel() {}

application::MapTransferProgress ClientTransfer::Progress() const { return {}; }

}  // namespace infra::content
