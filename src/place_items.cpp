// The places that work on one item of the active member: identifier (kind
// 4), recharger (5) and repairer (12); see places.h.
#include <cstdint>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/item_claims.h"
#include "src/places.h"
#include "src/ui/itemsel.h"

namespace {

constexpr uint16_t kIdentifyPrompt = 564, kAlreadyIdentified = 565, kIdentifyDone = 566;
constexpr uint16_t kNoSpell = 93, kChargesFull = 567, kRechargedTooOften = 568;
constexpr uint16_t kRechargePrompt = 569, kRechargeNumberPrompt = 570, kRechargeDone = 571;
constexpr uint16_t kNotBroken = 590, kRepairPrompt = 591, kRepairDone = 592;

// The item request over the served member's slots with the parameter prompt:
// the slot 1-33, or 0 when the player closed it.
uint16_t request_item(uint16_t default_prompt, ItemTest* test) {
    place::ParameterPrompt prompt(default_prompt);
    const uint16_t s =
        Place_requesters.select_member_item(PlaceParameters.member, prompt.address(), Game_RoutineId(test));
    return s >= 1 && s <= 33 ? s : 0;
}

// The chosen packet, claimed with the served character while it lives.
struct ChosenPacket {
    item_claims::Character character;
    ItemPacket* packet = nullptr;
    explicit ChosenPacket(uint16_t slot) : character(PlaceParameters.character) {
        if (character) packet = character.packet(slot);
    }
    explicit operator bool() const { return packet != nullptr; }
    uint32_t address() const { return Game_ToGame(packet); }
};

// The packet's item price (0 for an item the list does not hold).
uint32_t item_price(uint16_t slot) {
    ChosenPacket chosen(slot);
    if (!chosen) return 0;
    item_claims::Item data(chosen.address());
    return data ? data->price : 0;
}

// Price word x item price / 100, paid; then the packet's flags changed.
void serve_by_item_price(uint16_t slot, uint8_t set, uint8_t clear, uint16_t done) {
    const uint32_t price = uint32_t(PlaceParameters.price) * item_price(slot) / 100;
    if (!Pay_place_price(price)) return;
    {
        ChosenPacket chosen(slot);
        if (!chosen) return;
        chosen.packet->flags = uint8_t((chosen.packet->flags | set) & ~clear);
    }
    place::Show_done_text(done);
}

}  // namespace

uint16_t Check_identify_item(uint32_t, uint32_t packet) {
    const ItemPacket* p = item_claims::packet_at(packet);
    return p && (p->flags & PACKET_FLAG_IDENTIFIED) ? kAlreadyIdentified : 0;
}

uint16_t Check_recharge_item(uint32_t, uint32_t packet) {
    const ItemPacket* p = item_claims::packet_at(packet);
    if (!p) return kNoSpell;
    item_claims::Item data(packet);
    if (!data || data->spell_number == 0) return kNoSpell;
    if (p->charges >= data->max_charges) return kChargesFull;
    if (p->recharges >= data->max_recharges) return kRechargedTooOften;
    return 0;
}

uint16_t Check_repair_item(uint32_t, uint32_t packet) {
    const ItemPacket* p = item_claims::packet_at(packet);
    return p && (p->flags & PACKET_FLAG_BROKEN) ? 0 : kNotBroken;
}

void Do_item_identification() {
    const uint16_t slot = request_item(kIdentifyPrompt, &Check_identify_item);
    if (!slot) return;
    serve_by_item_price(slot, PACKET_FLAG_IDENTIFIED, 0, kIdentifyDone);
}

void Do_item_repair() {
    const uint16_t slot = request_item(kRepairPrompt, &Check_repair_item);
    if (!slot) return;
    serve_by_item_price(slot, 0, PACKET_FLAG_BROKEN, kRepairDone);
}

void Do_item_recharge() {
    const uint16_t slot = request_item(kRechargePrompt, &Check_recharge_item);
    if (!slot) return;
    int32_t missing = 0;
    {
        ChosenPacket chosen(slot);
        if (!chosen) return;
        item_claims::Item data(chosen.address());
        if (data) missing = int32_t(data->max_charges) - chosen.packet->charges;
    }
    const int32_t k = place::Buy_units(missing, place::System_text(kRechargeNumberPrompt));
    if (!k) return;
    {
        ChosenPacket chosen(slot);
        if (!chosen) return;
        chosen.packet->charges = uint8_t(chosen.packet->charges + k);
        chosen.packet->recharges = uint8_t(chosen.packet->recharges + 1);
    }
    place::Show_done_text(kRechargeDone);
}
