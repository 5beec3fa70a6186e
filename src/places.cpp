// Place actions: Do_place_action, paying, the conventions the kinds share,
// and the short kinds (inn, merchant, food seller, none); see places.h.
#include "src/places.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/resting.h"
#include "src/merchant.h"
#include "src/ui/boolreq.h"
#include "src/ui/checked_format.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemsel.h"
#include "src/ui/membrsel.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/text_window.h"
#include "zk/mem.h"

// Runs a place from an event: Do_place_action copies the top event's values into PlaceParameters,
// makes the leader the served member and calls the handler that PlaceKindTable holds for the kind.
// Handlers take no arguments, so the record must be filled before one runs. They talk to the
// player through the Place_requesters table and the text helpers in namespace place, and charge
// through Pay_place_price, which asks, takes the gold and flags the event's result.
PlaceParameterRecord PlaceParameters{};

const PlaceRequesters Interface_place_requesters = {&Input_number,        &Ask_yes_no,         &Ask_question,
                                                    &Select_party_member, &Select_member_item, &Select_from_list};
// Handlers call through this copy, which can be reassigned; the constant table keeps the interface
// functions to set it back to.
PlaceRequesters Place_requesters = Interface_place_requesters;

// The position is the kind number, so entries cannot be reordered. Kinds 7 and 9 share the
// merchant handler.
PlaceKindHandler* const PlaceKindTable[PLACE_KINDS] = {
    &Do_skill_training, &Do_healing,   &Do_condition_cure, &Do_curse_removal, &Do_item_identification,
    &Do_item_recharge,  &Do_inn_rest,  &Do_merchant,       &Do_food_sale,     &Do_merchant,
    &Do_no_place,       &Do_spell_teaching, &Do_item_repair,
};

namespace {

constexpr uint16_t kInnDone = 602;
constexpr uint16_t kFoodPrompt = 588, kFoodDone = 589;
constexpr uint32_t kQuestionSize = 200;
constexpr int32_t kMostFood = 0xFFFF;  // the food count is a 16-bit number

// Rations the present members can still carry: what Set_party_food can place.
int32_t food_room() {
    int32_t room = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        ClaimedCharacter c(Member_character_data(m));
        // A member at or above the limit adds nothing; a negative amount would wrongly use up the
        // room of the others. A record that cannot be claimed adds nothing either.
        if (c && c->food < MEMBER_PURSE_LIMIT) room += MEMBER_PURSE_LIMIT - c->food;
    }
    return room;
}

uint16_t ask_price_question(uint32_t price) {
    if (PlaceParameters.question_text == PLACE_DEFAULT_TEXT) {
        // A data text as the format: only the two numbers are filled in.
        char question[kQuestionSize];
        // Prices count tenths, so 125 is passed as 12 and 5.
        Format_checked_numbers(question, sizeof question, Game_ToHostAs<const char>(place::System_text(PLACE_TEXT_PRICE_QUESTION)),
                               price / 10, price % 10, 2);
        return Place_requesters.ask_yes_no(Game_ToGame(question));
    }
    // The text object lives until the function returns, which keeps its block claimed while the
    // question is on screen.
    place::Text text(true, PlaceParameters.question_text);
    uint32_t labels[2] = {};
    Find_text_subblock(text.address(), Game_ToGame(labels), 2);
    // The labels are offsets from the start of the text. If either stayed 0, the plain yes/no
    // question is asked with the same text.
    if (labels[0] && labels[1])
        return Place_requesters.ask_question(text.address(), text.address() + labels[0], text.address() + labels[1]);
    return Place_requesters.ask_yes_no(text.address());
}

}  // namespace

// ---- The shared conventions -----------------------------------------------------------------

namespace place {

uint32_t System_text(uint16_t n) { return System_text_address(n); }

Text::Text(bool place_text, uint16_t n) {
    if (!place_text) {
        address_ = System_text(n);
        return;
    }
    const uint32_t handle = PlaceParameters.texts;
    const uint32_t block = handle ? MEM_ClaimPointer(handle) : 0;
    // The handle is remembered only when the claim succeeded, so the destructor releases just what
    // was claimed here.
    if (block) claimed_ = handle;
    address_ = Get_text_from_block(block, n);
}

Text::~Text() {
    if (claimed_) MEM_ReleasePointer(claimed_);
}

OwnPrompt::OwnPrompt(uint16_t default_text)
    : Text(PlaceParameters.prompt_text != PLACE_DEFAULT_TEXT,
           PlaceParameters.prompt_text != PLACE_DEFAULT_TEXT ? PlaceParameters.prompt_text : default_text) {}

// Here prompt_text only tells whether the place brings its own prompt; the text number comes from
// the parameter. With a non-default prompt_text of 3 and a parameter of 7 this shows text 7, where
// OwnPrompt shows text 3.
ParameterPrompt::ParameterPrompt(uint16_t default_text)
    : Text(PlaceParameters.prompt_text != PLACE_DEFAULT_TEXT,
           PlaceParameters.prompt_text != PLACE_DEFAULT_TEXT ? PlaceParameters.parameter : default_text) {}

void Serve_member(uint16_t member) {
    PlaceParameters.member = member;
    // Member number, character handle and text subject have to change together. A number outside
    // 1-6 leaves no character served.
    PlaceParameters.character = member >= 1 && member <= 6 ? Member_character_data(member) : 0;
    Text_subject = PlaceParameters.character;
}

void Show_system_text(uint16_t n) { Show_narration_window(System_text(n)); }

void Show_done_text(uint16_t default_text) {
    if (PlaceParameters.done_text == PLACE_DEFAULT_TEXT) Show_system_text(default_text);
    else Show_narration_block_text(PlaceParameters.texts, PlaceParameters.done_text);
}

int32_t Affordable_count(int32_t n, uint32_t price) {
    // A price of 0 sets no limit and must not reach the division. Otherwise 100 gold at price 30
    // covers 3 units, so a wish for 5 becomes 3 and a wish for 2 stays 2.
    if (price == 0) return n;
    const int32_t q = int32_t(uint32_t(Get_party_gold()) / price);
    return n >= q ? q : n;
}

int32_t Buy_units(int32_t wanted, uint32_t prompt) {
    const uint32_t price = PlaceParameters.price;
    const int32_t n = Affordable_count(wanted, price);
    if (n <= 0) {
        Show_system_text(PLACE_TEXT_CANNOT_AFFORD);
        return 0;
    }
    const int32_t k = Place_requesters.input_number(1, 0, n, prompt);
    // Zero or less means nothing was bought. A number above n is turned away as well, since it
    // would exceed the gold or the caller's own limit.
    if (k <= 0 || k > n) return 0;
    // A nonzero result means the gold is already gone, so the caller must deliver exactly k units.
    return Pay_place_price(uint32_t(k) * price) ? k : 0;
}

}  // namespace place

// ---- Running a place --------------------------------------------------------------------------

void Do_place_action() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    PlaceParameterRecord& p = PlaceParameters;
    p.texts = ctx->text_handle;
    p.kind = ctx->block.byte1;
    p.prompt_text = ctx->block.byte2;
    p.question_text = ctx->block.byte3;
    p.done_text = ctx->block.byte4;
    p.parameter = ctx->block.byte5;
    p.price = ctx->block.word6;
    p.merchant = ctx->block.word8;
    // The leader is only the starting choice; handlers that let another member be served call
    // Serve_member again.
    place::Serve_member(PartyList[0]);
    // The kind comes from event data and indexes the table, so a number beyond its end stops here.
    if (p.kind >= PLACE_KINDS) return;
    PlaceKindTable[p.kind]();
}

uint16_t Pay_place_price(uint32_t price) {
    uint16_t answer = 1;
    // Something free skips the gold check and the question, but still sets the event's result flag
    // below.
    if (price != 0) {
        if (price > uint32_t(Get_party_gold())) {
            place::Show_system_text(PLACE_TEXT_CANNOT_AFFORD);
            return 0;
        }
        answer = ask_price_question(price) ? 1 : 0;
    }
    if (answer) {
        Set_party_gold(Get_party_gold() - int32_t(price));
        // Only a completed payment sets the flag; both a refusal by the player and a lack of gold
        // leave it untouched.
        if (EventContext* ctx = Top_event_context()) ctx->flags |= EVENT_FLAG_RESULT;
    }
    return answer;
}

// ---- Inn, merchant, food seller, none --------------------------------------------------------

void Do_inn_rest() {
    const uint16_t n = Count_living_members();
    if (n == 0) return;
    // The price is per living member: three of them at a price word of 20 pay 60.
    if (!Pay_place_price(uint32_t(PlaceParameters.price) * n)) return;
    place::Show_done_text(kInnDone);
    Start_rest(REST_AT_INN);
}

void Do_merchant() { Open_merchant(); }

// At most what the party can pay for, what its members can still carry and
// what a 16-bit count holds: no ration is paid for that could not be placed.
void Do_food_sale() {
    // With a price, gold sets the real limit later in Buy_units. Free food has no such limit, so
    // it is held to one member's purse limit per visit.
    const int32_t wanted = std::min({PlaceParameters.price ? kMostFood : MEMBER_PURSE_LIMIT, food_room(), kMostFood});
    int32_t k;
    {
        place::OwnPrompt prompt(kFoodPrompt);
        k = place::Buy_units(wanted, prompt.address());
    }
    if (!k) return;
    Set_party_food(Get_party_food() + k);
    place::Show_done_text(kFoodDone);
}

// An empty handler lets Do_place_action call kind 10 like the others, without testing for a
// missing entry.
void Do_no_place() {}
