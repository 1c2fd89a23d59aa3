// The shop with its credits and owned items, the account's preferences with
// their revisions, and the administrators' list of development servers.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "services/answers.h"
#include "services/crypto.h"
#include "services/online.h"
#include "services/service.h"

namespace services {

namespace {

using nlohmann::json;

// Sent as it stands in the "currency" field of the shop document, beside amounts that are whole
// numbers.
constexpr char kCurrency[] = "Éclats";
// A preferences row is updated only while its revision is below this, so a row that reached
// 2147483647 takes no further write and each attempt is answered as a conflict.
constexpr std::int64_t kMaxRevision = 2147483647;
// Counts the entries put in the answer, not the rows read: addresses skipped as unlistable do not
// use up the limit.
constexpr std::size_t kMaxListedServers = 32;

// Ownership is recorded by item id, not by offer, so an id repeated in two offers is one and the
// same piece: "forge" bought alone also counts towards "forge-aura".
struct Item {
  const char* id;
  const char* kind;
  const char* name;
};

// The array has room for two pieces and itemCount says how many are filled. In a single-piece
// offer the second slot holds null pointers, so the pieces are read through ItemsOf and not by
// looping over the array. A pack of three needs a wider array.
struct Offer {
  const char* id;
  const char* name;
  // A French source text: the client translates it as a key.
  const char* description;
  std::int64_t price;
  std::array<Item, 2> items;
  std::size_t itemCount;
};

// The pieces for sale, at the prices the client's own fitting room shows, with
// the kinds and ids its collection knows. The launcher skins, the other auras
// and the ammunition are every player's from the start, so they are not sold.
constexpr std::array<Offer, 12> kOffers = {{
    {"mistral", "Mistral", "Une carrosserie bleu glacier à visière turquoise, taillée pour filer avec le vent.", 350,
     {{{"mistral", "robot_skin", "Mistral"}}}, 1},
    {"astre", "Astre", "Une armure indigo et or aux ailes mécaniques articulées.", 1750,
     {{{"astre", "robot_skin", "Astre"}}}, 1},
    {"nacre", "Nacre", "Une coque blanc nacré aux reflets roses, frappée d’un coquillage.", 450,
     {{{"nacre", "robot_skin", "Nacre"}}}, 1},
    {"silex", "Silex", "Un châssis de pierre grise monté sur une roue, à visière orange.", 900,
     {{{"silex", "robot_skin", "Silex"}}}, 1},
    {"aubier", "Aubier", "Un être d’écorce protégé par un mantelet de feuilles.", 1450,
     {{{"aubier", "robot_skin", "Aubier"}}}, 1},
    {"calame", "Calame", "Une carrosserie noire comme l’encre, aux cornes et à la visière rouges.", 650,
     {{{"calame", "robot_skin", "Calame"}}}, 1},
    {"mire", "Mire", "Un robot vert au grand œil de visée jaune, qui ne perd rien de vue.", 750,
     {{{"mire", "robot_skin", "Mire"}}}, 1},
    {"vepre", "Vêpre", "Une carrosserie violette aux couleurs du soir, cornes dressées et visière rose.", 1250,
     {{{"vepre", "robot_skin", "Vêpre"}}}, 1},
    {"tison", "Tison", "Une carrosserie rouge braise à visière orange, encore chaude de la forge.", 1050,
     {{{"tison", "robot_skin", "Tison"}}}, 1},
    {"forge", "Forge", "Un habillage de fonderie pour le lance-grenades.", 450, {{{"forge", "weapon_skin", "Forge"}}}, 1},
    {"solar-aura", "Aura solaire", "Un liseré ambré suit les contours du personnage.", 300,
     {{{"solar-aura", "aura", "Aura solaire"}}}, 1},
    {"forge-aura", "Pack Forge", "Le lance-grenades Forge et l’aura solaire réunis, pour moins cher.", 575,
     {{{"forge", "weapon_skin", "Forge"}, {"solar-aura", "aura", "Aura solaire"}}}, 2},
}};

// A view into the offer, not a copy: the offer has to outlive it, as the entries of kOffers do.
std::span<const Item> ItemsOf(const Offer& offer) { return {offer.items.data(), offer.itemCount}; }

// The pointer leads into kOffers and stays valid for the whole run; an unknown id gives null.
const Offer* FindOffer(const std::string& id) {
  for (const Offer& offer : kOffers) {
    if (id == offer.id) return &offer;
  }
  return nullptr;
}

// Builds the body shared by the shop page, a successful purchase and a refused one. It runs
// several queries, so the caller supplies a snapshot or a transaction; otherwise a purchase
// landing between them could show the reduced balance without the new item.
json ShopDocument(Connection& c, const std::string& accountId) {
  const SqlResult wallet = c.Run("SELECT balance FROM wallets WHERE account_id = ?1", {accountId});
  // An account without a wallet row counts as having no credits.
  const std::int64_t balance = wallet.rows.empty() ? 0 : wallet.rows[0].Int(0);
  json owned = json::array();
  std::vector<std::string> ids;
  for (const SqlRow& row : c.Run("SELECT item_id FROM owned_items WHERE account_id = ?1 ORDER BY acquired_at, item_id",
                                 {accountId})
                               .rows) {
    ids.push_back(row.Text(0));
    owned.push_back(row.Text(0));
  }
  json offers = json::array();
  for (const Offer& offer : kOffers) {
    json items = json::array();
    // Starts true and falls at the first piece not owned. With "forge" alone, "forge-aura" is
    // still offered at 575; once "solar-aura" is owned too, it is marked owned and its price
    // becomes 0.
    bool has = true;
    for (const Item& item : ItemsOf(offer)) {
      has = has && std::find(ids.begin(), ids.end(), item.id) != ids.end();
      // Pieces have no description of their own: both pieces of a pack repeat the pack's text.
      items.push_back(
          json{{"id", item.id}, {"kind", item.kind}, {"name", item.name}, {"description", offer.description}});
    }
    offers.push_back(json{{"id", offer.id},
                          {"name", offer.name},
                          {"description", offer.description},
                          {"price", has ? 0 : offer.price},
                          {"owned", has},
                          {"items", items}});
  }
  return json{{"currency", kCurrency}, {"balance", balance}, {"rewardProgress", nullptr}, {"owned", owned},
              {"offers", offers}};
}

// A single query reads the whole row, so revision and settings belong together even without a
// snapshot.
json PreferencesDocument(Connection& c, const std::string& accountId) {
  const SqlResult found =
      c.Run("SELECT revision, settings, updated_at FROM account_preferences WHERE account_id = ?1", {accountId});
  // Revision 0 stands for "nothing saved yet", and is the base a client sends back for its first
  // write.
  if (found.rows.empty()) {
    return json{{"revision", 0}, {"schemaVersion", 1}, {"updatedAt", nullptr}, {"settings", nullptr}};
  }
  return json{{"revision", found.rows[0].Int(0)},
              {"schemaVersion", 1},
              {"updatedAt", IsoTime(found.rows[0].Int(2))},
              {"settings", json::parse(found.rows[0].Text(1))}};
}

}  // namespace

// Ordered by item id, whereas the shop document lists the same items by time of acquisition. An
// account that owns nothing gives an empty list.
std::vector<std::string> OwnedItems(Store& store, const std::string& accountId) {
  std::vector<std::string> items;
  store.WithConnection([&](Connection& c) {
    for (const SqlRow& row :
         c.Run("SELECT item_id FROM owned_items WHERE account_id = ?1 ORDER BY item_id", {accountId}).rows) {
      items.push_back(row.Text(0));
    }
  });
  return items;
}

void InstallPlayerFeatures(Store& store, HttpServer& server) {
  // The handlers run after this function has returned and keep a copy of this pointer, so the
  // store must outlive the routes.
  Store* const s = &store;
  // Given to the two routes that read a request body. Their handlers still call AuthorizePlayer,
  // since they need the account itself.
  const RouteOptions playerFirst =
      IdentifiedFirst([s](const Request& req, Response& res) { return AuthorizeToken(*s, req, res); });

  server.Get("/v1/game/shop", Guarded([s](const Request& req, Response& res) {
    const std::optional<Account> account = AuthorizePlayer(*s, req, res);
    if (!account) return;
    json document;
    // Balance and owned items come from separate queries and must show the same moment.
    s->InSnapshot([&](Connection& c) { document = ShopDocument(c, account->id); });
    Answer(res, 200, document);
  }));

  server.Post("/v1/game/shop/purchase", Guarded([s](const Request& req, Response& res) {
    const std::optional<PurchaseRequest> request = ParsePurchase(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const std::optional<Account> account = AuthorizePlayer(*s, req, res);
    if (!account) return;
    const Offer* offer = FindOffer(request->offerId);
    if (offer == nullptr) return Refuse(res, 404, "shop_offer_not_found");
    const std::int64_t price = request->price;
    // One transaction: the item is owned exactly when its price was taken.
    // A second request for the same offer finds it owned and pays nothing.
    const char* refusal = nullptr;
    json document;
    const auto attempt = [&](Connection& c) {
      // Cleared at the start so that a repeated run does not keep the refusal of the one before;
      // the list of missing pieces is rebuilt for the same reason.
      refusal = nullptr;
      std::vector<const Item*> missing;
      for (const Item& item : ItemsOf(*offer)) {
        if (c.Run("SELECT 1 FROM owned_items WHERE account_id = ?1 AND item_id = ?2", {account->id, item.id})
                .rows.empty()) {
          missing.push_back(&item);
        }
      }
      // Ownership is tested before the price because an owned offer is displayed at 0: a request
      // repeating that 0 is told the offer is owned, not that its price changed.
      if (missing.empty()) {
        refusal = "shop_offer_owned";
      } else if (price != offer->price) {
        // The client sends the price it displayed, and a sale at any other is refused: 350 sent
        // for "nacre", which costs 450, takes nothing.
        refusal = "shop_price_changed";
      } else if (c.Run("UPDATE wallets SET balance = balance - ?2 WHERE account_id = ?1 AND balance >= ?2",
                       {account->id, offer->price})
                     .changed != 1) {
        // The UPDATE checks and debits in one statement, so two purchases cannot both spend the
        // same credits. From 400, "mistral" at 350 leaves 50; "solar-aura" at 300 then matches no
        // row and ends here, as does an account without a wallet.
        refusal = "insufficient_credits";
      } else {
        // A pack grants the pieces the player does not have yet.
        for (const Item* item : missing) {
          // Each row records the price of the whole offer: a pack bought with neither piece owned
          // writes 575 on both rows, though it was debited once.
          c.Run("INSERT INTO owned_items (account_id, item_id, offer_id, price, acquired_at) VALUES (?1, ?2, ?3, ?4, "
                "?5)",
                {account->id, std::string(item->id), std::string(offer->id), offer->price, s->clock().NowMs()});
        }
      }
      // Read inside the transaction, after the writes, so it shows the new balance and items; on a
      // refusal it shows the state that caused it.
      document = ShopDocument(c, account->id);
    };
    try {
      s->InTransaction(attempt);
    } catch (const ConflictError&) {
      // Bought by a concurrent request of the same player meanwhile.
      s->InSnapshot([&](Connection& c) { document = ShopDocument(c, account->id); });
      refusal = "shop_offer_owned";
    }
    // The refusal carries the current shop, so the client can correct its display without another
    // request.
    if (refusal != nullptr) return Answer(res, 409, json{{"code", refusal}, {"current", document}});
    Answer(res, 200, document);
  }), playerFirst);

  server.Get("/v1/game/preferences", Guarded([s](const Request& req, Response& res) {
    const std::optional<Account> account = AuthorizePlayer(*s, req, res);
    if (!account) return;
    json document;
    s->WithConnection([&](Connection& c) { document = PreferencesDocument(c, account->id); });
    Answer(res, 200, document);
  }));

  server.Put("/v1/game/preferences", Guarded([s](const Request& req, Response& res) {
    const std::optional<PreferencesWrite> request = ParsePreferencesWrite(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const std::optional<Account> account = AuthorizePlayer(*s, req, res);
    if (!account) return;
    const std::int64_t base = request->baseRevision;
    bool conflict = false;
    json document;
    const auto attempt = [&](Connection& c) {
      const std::int64_t now = s->clock().NowMs();
      const std::string& settings = request->settings;
      // Written only over the revision the client last read.
      const std::int64_t changed =
          base == 0 ? 0
                    : c.Run("UPDATE account_preferences SET revision = revision + 1, settings = ?3, updated_at = ?4 "
                            "WHERE account_id = ?1 AND revision = ?2 AND revision < ?5",
                            {account->id, base, settings, now, kMaxRevision})
                          .changed;
      // Base 0 may only create the row, at revision 1; finding one already there is a conflict.
      // Otherwise the base must match: with revision 4 stored, a first write based on 4 makes it
      // 5, and a second one based on 4 changes nothing and gets 409 with revision 5. A nonzero
      // base without any row is a conflict too.
      if (changed == 0 && base == 0 &&
          c.Run("SELECT 1 FROM account_preferences WHERE account_id = ?1", {account->id}).rows.empty()) {
        c.Run("INSERT INTO account_preferences (account_id, revision, settings, updated_at) VALUES (?1, 1, ?2, ?3)",
              {account->id, settings, now});
      } else if (changed == 0) {
        conflict = true;
      }
      document = PreferencesDocument(c, account->id);
    };
    try {
      s->InTransaction(attempt);
    } catch (const ConflictError&) {
      // Another device wrote the first revision at the same moment.
      s->WithConnection([&](Connection& c) { document = PreferencesDocument(c, account->id); });
      conflict = true;
    }
    if (conflict) return Answer(res, 409, json{{"code", "preferences_conflict"}, {"current", document}});
    Answer(res, 200, document);
  }), playerFirst);

  server.Get("/v1/game/development-servers", Guarded([s](const Request& req, Response& res) {
    const std::optional<Account> account = AuthorizePlayer(*s, req, res);
    if (!account) return;
    if (account->role != "admin") return Refuse(res, 403, "admin_required");
    json items = json::array();
    // The registered servers players join by address; managed instances are
    // reached through matchmaking only.
    s->WithConnection([&](Connection& c) {
      for (const SqlRow& row : c.Run("SELECT s.id, s.address FROM servers s WHERE s.address IS NOT NULL AND NOT EXISTS "
                                     "(SELECT 1 FROM instances i WHERE i.id = s.id) ORDER BY s.created_at, s.id")
                                   .rows) {
        if (items.size() >= kMaxListedServers) break;
        // An IPv6 address has several colons, so its first and last differ and it is left out.
        const std::string& address = row.Text(1);
        // Only HOST:PORT with a name or an IPv4 address is listed as the clients read it.
        const bool listable = address.find(':') == address.rfind(':') && address.size() <= 255 &&
                              address.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-:") ==
                                  std::string::npos;
        if (!listable) continue;
        // Only the displayed name is cut to 48 bytes; the address stays whole. The characters
        // allowed above are all ASCII, so the cut cannot split one.
        items.push_back(json{{"serverId", row.Text(0)},
                             {"name", address.size() <= 48 ? address : address.substr(0, 48)},
                             {"description", ""},
                             {"address", address}});
      }
    });
    Answer(res, 200, json{{"items", items}});
  }));
}

}  // namespace services
