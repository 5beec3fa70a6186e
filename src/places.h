// Place actions: the services a town sells for gold (trainers, healers, a
// curse remover, identifiers, rechargers and repairers of items, inns, food
// sellers, spell teachers and merchants). An event of type 11 clears the
// chain's success flag and calls Do_place_action, which copies the event's
// parameters into PlaceParameters and runs the kind's handler; every
// requester a kind opens is modal, so the place runs to its end inside the
// chain.
//
// The event block of type 11: byte 1 kind (0-12), byte 2 prompt text, byte 3
// question text, byte 4 done text (255 in each: the kind's system text),
// byte 5 the kind's parameter, word 6 the price (tenths of a coin), word 8
// the merchant number.
//
// PlaceParameterRecord (24 bytes; every value stays until the next place):
//   OFFSET SIZE MEANING
//   0      2    kind (byte 1)
//   2      2    prompt text (byte 2)
//   4      2    question text (byte 3)
//   6      2    done text (byte 4)
//   8      2    parameter (byte 5)
//   10     2    price (word 6)
//   12     2    merchant number (word 8)
//   14     4    texts: the running chain's text handle (the place texts)
//   18     4    character: the served member's character-data handle
//   22     2    member: the served member's party slot 1-6
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PlaceParameterRecord {
    uint16_t kind;
    uint16_t prompt_text;
    uint16_t question_text;
    uint16_t done_text;
    uint16_t parameter;
    uint16_t price;
    uint16_t merchant;
    uint32_t texts;
    uint32_t character;
    uint16_t member;
};
#pragma pack(pop)
static_assert(sizeof(PlaceParameterRecord) == 24);
static_assert(offsetof(PlaceParameterRecord, price) == 10);
static_assert(offsetof(PlaceParameterRecord, texts) == 14);
static_assert(offsetof(PlaceParameterRecord, character) == 18);
static_assert(offsetof(PlaceParameterRecord, member) == 22);

extern PlaceParameterRecord PlaceParameters;

// PlaceKind.
enum : uint16_t {
    PLACE_SKILL_TRAINER = 0,
    PLACE_HEALER = 1,
    PLACE_CONDITION_HEALER = 2,
    PLACE_CURSE_REMOVER = 3,
    PLACE_IDENTIFIER = 4,
    PLACE_RECHARGER = 5,
    PLACE_INN = 6,
    PLACE_MERCHANT = 7,
    PLACE_FOOD_SELLER = 8,
    PLACE_MERCHANT_BUYING_ALL = 9,
    PLACE_NONE = 10,
    PLACE_SPELL_TEACHER = 11,
    PLACE_REPAIRER = 12,
};
constexpr uint16_t PLACE_KINDS = 13;
constexpr uint16_t PLACE_DEFAULT_TEXT = 255;

// System texts every paying kind shares.
constexpr uint16_t PLACE_TEXT_CANNOT_AFFORD = 555;
constexpr uint16_t PLACE_TEXT_PRICE_QUESTION = 557;  // takes price / 10 and price % 10

using PlaceKindHandler = void();
extern PlaceKindHandler* const PlaceKindTable[PLACE_KINDS];

// Runs the place of the top event context's block; a kind above 12 does
// nothing at all.
void Do_place_action();
// 1 when the party paid the price (at once for 0), else 0. Asks the question
// text (255: text 557 with the price) and on yes takes the gold and sets the
// running chain's success flag; a price above the party's gold shows 555.
uint16_t Pay_place_price(uint32_t price);

// The kinds' handlers (reached through PlaceKindTable).
void Do_skill_training();
void Do_healing();
void Do_condition_cure();
void Do_curse_removal();
void Do_item_identification();
void Do_item_recharge();
void Do_inn_rest();
void Do_merchant();
void Do_food_sale();
void Do_no_place();
void Do_spell_teaching();
void Do_item_repair();

// Price percentage of curing each condition 0-11 (0: not cured here).
extern const uint16_t Cure_price_factor[12];

// Member tests (a member's character handle -> 0 or a refusal text).
uint16_t Check_healing_target(uint32_t character);
uint16_t Check_cure_target(uint32_t character);
uint16_t Check_curse_target(uint32_t character);
// Item tests (claimed character data address, packet address -> 0 or a
// refusal text).
uint16_t Check_identify_item(uint32_t character, uint32_t packet);
uint16_t Check_recharge_item(uint32_t character, uint32_t packet);
uint16_t Check_repair_item(uint32_t character, uint32_t packet);
// List functions: (index, address of the PlaceParameters character field).
uint16_t Get_cure_entry(uint16_t index, uint32_t character_field);
void Draw_cure_entry(uint32_t map, uint32_t entry, uint16_t index, uint32_t character_field, uint16_t refused);
uint16_t Get_spell_entry(uint16_t index, uint32_t character_field);
void Draw_spell_entry(uint32_t map, uint32_t entry, uint16_t index, uint32_t character_field, uint16_t refused);

// The requesters the places open; tests put scripted ones in.
struct PlaceRequesters {
    int32_t (*input_number)(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt);
    uint16_t (*ask_yes_no)(uint32_t question);
    uint16_t (*ask_question)(uint32_t question, uint32_t first_label, uint32_t second_label);
    uint16_t (*select_party_member)(uint32_t title, uint32_t test, uint16_t right_click_text);
    uint16_t (*select_member_item)(uint16_t member, uint32_t title, uint32_t test);
    uint16_t (*select_from_list)(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t text_width,
                                 uint16_t line_height, uint32_t user_value);
};
extern PlaceRequesters Place_requesters;
// The interface's own requesters.
extern const PlaceRequesters Interface_place_requesters;

// ---- Shared conventions of the kinds (places.cpp) ----
namespace place {

// A prompt, question or done text: place text n (the place texts claimed
// while the object lives, so across the requester that shows it) or system
// text n.
class Text {
public:
    Text(bool place_text, uint16_t n);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    uint32_t address() const { return address_; }

private:
    uint32_t claimed_ = 0;
    uint32_t address_ = 0;
};
// Own prompt (kinds 0 and 8): the prompt byte names the place text.
struct OwnPrompt : Text {
    explicit OwnPrompt(uint16_t default_text);
};
// Parameter prompt (kinds 1, 2, 4, 5, 12): the prompt byte only chooses;
// the parameter byte names the place text.
struct ParameterPrompt : Text {
    explicit ParameterPrompt(uint16_t default_text);
};

// Game address of system text n (an empty text for one not loaded).
uint32_t System_text(uint16_t n);
// Sets the served member (member, character and Text_subject).
void Serve_member(uint16_t member);
// Shows system text n in a text window, in ink 1.
void Show_system_text(uint16_t n);
// The done text, in ink 1: the default system text when the event's byte is
// 255, else that place text.
void Show_done_text(uint16_t default_text);
// n lowered to gold / price when n is not below it; a price of 0 leaves n.
int32_t Affordable_count(int32_t n, uint32_t price);
// Buying units at the price word each: the wanted count lowered to what the
// gold pays for (system text 555 when that is not one), the number request
// with the prompt, then the payment. The units bought, 0 for none.
int32_t Buy_units(int32_t wanted, uint32_t prompt);

}  // namespace place
