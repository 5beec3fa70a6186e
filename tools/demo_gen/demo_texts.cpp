// The demo data's system texts (SYSTEXTS): the wording of every number the
// game uses, original text written for the demo. Texts that the game formats
// with arguments carry directives only where the argument order is fixed by
// the caller; a text without directives prints safely whatever is passed.
#include <cstdio>
#include <cstring>
#include <map>

#include "demo_data.h"

namespace demo_data {
namespace {

const std::map<int, const char*>& Wording() {
    static const std::map<int, const char*> kTexts = {
        {0, "%s: %d life points, %d spell points."},
        // The participant menu of the tactical window: its entries 1-3.
        {1, "Attack"},
        {2, "Move"},
        {3, "Cast a spell"},
        // The member menu of a portrait in the status area: 70, 10, 4 and 5
        // are its entries (inventory, spell, active member, talk).
        {4, "Make leader"},
        {5, "Talk"},
        // The map's pop-up menu: 6, 7, 8, 9, 74, 11, 130, 12, 723 and 696 are
        // its entries (talk, examine, touch, use item, take, transport, map,
        // rest, wait, main menu); 696 also ends the participant menu.
        {6, "Talk"},
        {7, "Examine"},
        {8, "Touch"},
        {9, "Use item"},
        {10, "Cast a spell"},
        {11, "Transport"},
        {12, "Rest"},
        {13, "Formation"},
        {14, "Actions"},
        {15, "Throw away"},
        {17, "Examine"},
        {21, "Leave the inventory"},
        // Item types (22 + type). Text 22 doubles as the status line of an item
        // slot, formatted with the item's name, so no demo item is of type 0.
        // Types 5, 6 and 7 are what combat strikes, shoots and shoots with;
        // 8, 9, 10 and 19 those the item menu uses, learns from, uses on a
        // member and activates; 16 and 21 what a lock refuses and is picked with.
        {22, "%s"}, {23, "Helmet"}, {24, "Two-handed weapon"}, {25, "Armour"}, {26, "Shield"},
        {27, "Weapon"}, {28, "Ranged weapon"}, {29, "Ammunition"}, {30, "Potion"}, {31, "Scroll"},
        {32, "Salve"}, {33, "Magic scroll"}, {34, "Pelt"}, {35, "Key"}, {36, "Ring"}, {37, "Amulet"},
        {38, "Charm"}, {39, "Wand"}, {40, "Letter"}, {41, "Special item"}, {42, "Herb"}, {43, "Lock pick"},
        {44, "Light source"}, {45, "Gem"},
        {47, "Backpack"},
        {48, "%d.%d gold"},
        {49, "%d rations"},
        {50, "Throw away"},
        {51, "Gold"},
        {52, "How much gold?"},
        {53, "Rations"},
        // The inventory's three display buttons (14 x 13): their status
        // texts, and labels of one character that fit them.
        {54, "Character"}, {55, "Attributes and skills"}, {56, "Conditions"},
        {57, "1"}, {58, "2"}, {59, "3"},
        {60, "Yes"},
        {61, "No"},
        {62, "Really throw this item away?"},
        {63, "A curse holds this item in place."},
        {64, "OK"},
        {65, "Not during a battle."},
        {66, "How many?"},
        {67, "Not during a battle."},
        {68, "This cannot be worn."},
        {69, "Swap %s and %s."},
        {70, "Inventory"},
        {71, "Lock"},
        {72, "Pick the lock"},
        {73, "A locked lock."},
        {74, "Take"},
        // Pronouns by sex.
        {75, "he"}, {76, "she"}, {77, "it"},
        {78, "him"}, {79, "her"}, {80, "it"},
        {81, "his"}, {82, "her"}, {83, "its"},
        {84, "man"}, {85, "woman"}, {86, "creature"},
        {87, "Choose a member."},
        {88, "Choose a monster."},
        {89, "Choose a row."},
        {90, "Whose item?"},
        {91, "Choose an item."},
        {92, "%s casts %s."},
        {93, "This item holds no spell."},
        {94, "This item has no charges left."},
        // Classes (95 + class).
        {95, "Warrior"}, {96, "Ranger"}, {97, "Healer"}, {98, "Scholar"}, {99, "Mystic"},
        {100, "Thief"}, {101, "Bard"}, {102, "Beast"}, {103, "Sage"}, {104, "Knight"},
        {128, "Usable by"},
        {129, "No common language with the partner."},
        {130, "Map"},
        {133, "Choose a square."},
        {134, "%s casts %s from %s."},
        // Class names for text commands (135 + class).
        {135, "warrior"}, {136, "ranger"}, {137, "healer"}, {138, "scholar"}, {139, "mystic"},
        {140, "thief"}, {141, "bard"}, {142, "beast"}, {143, "sage"}, {144, "knight"},
        // Location kinds on the status line (166 + kind). 184 is also the item
        // menu's refusal of an item without charges; the demo's maps use no
        // location of kind 18.
        {166, "Somewhere"}, {167, "You have found a new place."}, {168, "A village"}, {169, "A town"},
        {170, "A castle"}, {171, "A cave"}, {172, "A forest"}, {173, "A tower"}, {174, "A temple"},
        {175, "A shop"}, {176, "An inn"}, {177, "A house"}, {178, "A bridge"}, {179, "A well"},
        {180, "A ruin"}, {181, "A mine"}, {182, "A harbour"}, {183, "A camp"}, {184, "No charges left."},
        {185, "A grave"},
        {187, "Nobody can learn this."},
        {188, "Already known."},
        {189, "The level is too low."},
        {190, "The spell has been learned."},
        {192, "How many?"},
        {193, "This cannot be thrown away."},
        {194, "This item is broken."},
        {195, "Not for this member's class."},
        {196, "Not made for this member."},
        {197, "Not enough free hands."},
        {198, "Flee"},
        {199, "Use a magic item"},
        {200, "Advance"},
        {201, "Enter a number."},
        {202, "Round"},
        // The rest spell's refusal: the party has not gone long enough without rest.
        {413, "Nobody is tired enough to rest yet."},
        {414, "A spell on the square takes {COMB}{NAME}."},
        {415, "Combat detail"},
        {416, "Combat messages"},
        {417, "The party has fallen. The game is over."},
        {418, "%s has no resistance."},
        // Temporary effects: slot 0 (419, its end 737) doubles the attacks per
        // round; slot 3 (422, 738) takes a quarter of the life points for strength.
        {419, "%s strikes twice as often!"},
        {420, "Leave the merchant"},
        {421, "Leave the goods"},
        {422, "%s feels a surge of strength!"},
        {423, "This spell does not work here."},
        {424, "Cost: %u spell points."},
        {425, "Knows no spell yet."},
        {426, "Not enough spell or life points."},
        {427, "Cost: %u spell points and %u life points."},
        {428, "Move whom?"},
        {429, "Choose a free square."},
        {430, "Use which item?"},
        {431, "That does not work here."},
        {432, "Nobody knows about that."},
        {433, "This weapon has nothing to shoot."},
        {434, "Attack which square?"},
        {435, "No enemy to shoot at."},
        {436, "No enemy close enough to strike."},
        {437, "Cannot attack now."},
        {438, "Has nothing to strike with."},
        {439, "Cannot move now."},
        {440, "Cannot flee now."},
        {441, "Move to which square?"},
        {442, "No free square to move to."},
        // The combat actions' messages: the text commands name the acting
        // participant (COMB), the target (VICT), the weapon and the damage.
        {443, "That square is taken."},
        {444, "On the move."},
        {445, "A fighter flees the battle."},
        {446, "{COMB}{NAME} attacks {VICT}{NAME} with {WEAP}."},
        {449, "{COMB}{NAME} lands a critical hit!"},
        {450, "{VICT}{NAME} takes {DAMG} damage."},
        {451, "{VICT}{NAME} takes no damage."},
        {452, "{COMB}{NAME} misses."},
        {453, "{COMB}{NAME} strikes at an empty square."},
        {454, "{COMB}{NAME} has nothing left to shoot."},
        {455, "{COMB}{NAME} attacks {VICT}{NAME}."},
        // Races (456 + race) and their names in text commands (472 + race).
        {456, "Human"}, {457, "Vessan"}, {458, "Dwarf"}, {459, "Elf"}, {460, "Beastkin"},
        {461, "Spirit"}, {462, "Golem"}, {463, "Monster"},
        {472, "human"}, {473, "vessan"}, {474, "dwarf"}, {475, "elf"}, {476, "beastkin"},
        {477, "spirit"}, {478, "golem"}, {479, "monster"},
        {488, "View the battle"},
        {489, "Carrying too much."},
        {490, "The backpack is full."},
        {491, "Ask about a word"}, {492, "Offer an item"}, {493, "Join the party"}, {494, "Leave the party"},
        {495, "Goodbye"},
        {496, "Offer which item?"},
        // What a partner says to what it has no answer for: a word (497,
        // 498: outside and inside the party), an item (499), the join
        // (501), the leave (502), the end (503, 504), a word not in the
        // dictionary (509, 510).
        {497, "I know nothing about that."},
        {498, "I cannot help you with that."},
        {499, "I do not want that."},
        {500, "Tell me about yourself"},
        {501, "I would rather stay here."},
        {502, "Then I will go my own way."},
        {503, "Farewell then."},
        {504, "Call me when you need me."},
        {505, "Hello, traveller."},
        {506, "Yes?"},
        {507, "Type"},
        {508, "The party is full."},
        {509, "I have never heard that word."},
        {510, "That word means nothing to me."},
        {512, "This member cannot talk now."},
        {513, "Person"},
        {514, "Leave the chest"},
        {515, "How many rations?"},
        {516, "Nothing can be put in here."},
        {517, "%s: put it here."},
        {518, "Swap: %s for %s."},
        {519, "This stack is full."},
        {520, "Add to the stack."},
        {521, "Leave the door"},
        {522, "The lock opens."},
        {523, "This lock cannot be picked."},
        {524, "You find a trap and disarm it."},
        {525, "A trap goes off!"},
        {526, "The key fits."},
        {527, "The pick opens the lock."},
        {528, "That will not open a lock."},
        {529, "That is no use on a lock."},
        {530, "Chest"},
        {531, "Really throw these items away?"},
        {536, "Too far away."},
        {537, "Something is in the way."},
        {538, "The lock holds."},
        {539, "That one cannot talk now."},
        {540, "You share no language."},
        {541, "Choose who leads the party."},
        {542, "This member cannot lead now."},
        {543, "You do not speak the same language."},
        {544, "Not in a state to lead."},
        {545, "Choose a member."},
        {546, "Kill all monsters"},
        {547, "Leave the loot"},
        {548, "Share the loot"},
        {549, "Leave the rest behind?"},
        {550, "Some important items are still here."},
        {551, "Nobody can take a share."},
        {552, "Every member gets %d experience points."},
        {553, "No training points left."},
        {554, "This skill is at its maximum."},
        {555, "Not enough gold."},
        {556, "How many lessons?"},
        {557, "Pay %u.%u gold?"},
        {558, "Trained."},
        {559, "This member needs no cure."},
        {560, "How many?"},
        {561, "Done."},
        {562, "Healed."},
        {563, "Heal whom?"},
        {564, "Identify which item?"},
        {565, "This item is already known."},
        {566, "Identified."},
        {567, "It is fully charged."},
        {568, "It cannot be recharged again."},
        {569, "Recharge which item?"},
        {570, "How many charges?"},
        {571, "Recharged."},
        {572, "Merchant"},
        {573, "Buy"},
        {574, "Sell"},
        {575, "How many?"},
        {576, "Thank you."},
        {577, "%s: %d.%d gold, too expensive for you."},
        {578, "Not enough gold."},
        {579, "%s: %d.%d gold."},
        {580, "The backpack is full."},
        {581, "I do not buy that."},
        {582, "Sell how many?"},
        {583, "Pleasure doing business."},
        {584, "Sell for %d.%d gold?"},
        // The merchant screen's gold heading, printed centred on the row of
        // the coin, which stands in the middle of the counter: a jump of 34
        // pixels after the word sets it left of the coin.
        {585, "Gold{HJMP034}"},
        {586, "Party gold: %ld.%d"},
        {587, "I do not want that."},
        {588, "How many?"},
        {589, "Done."},
        {590, "This item is not broken."},
        {591, "Repair which item?"},
        {592, "Repaired."},
        {593, "Give: %s to %s."},
        {594, "Give the gold to %s."},
        {595, "Give the food to %s."},
        // 596-598 serve two screens: the 3D view's pointer (too far to examine,
        // to talk to, to touch) shows them as they are, while a member's
        // portrait formats them with the member's name (a full backpack or
        // purse); 597 is also the item menu's refusal of a sale whose gold the
        // purses cannot hold. Worded for every use.
        {596, "No room, or too far away."}, {597, "No room for gold, or too far away."},
        {598, "No room for food, or too far away."},
        {599, "Hidden from view."},
        {600, "The spell does not work here."},
        {601, "A monster has seen the party."},
        {602, "Done."},
        {603, "Not tired yet."},
        {604, "The party sleeps until morning."},
        {605, "The party sleeps for eight hours."},
        {606, "{SUBJ}{NAME} has nothing to eat and cannot rest."},
        {608, "Cure which condition?"},
        // Condition names in the cure list (609 + bit), after what each does:
        // 5 is set by fleeing, 6 does nothing, 8 makes a member retreat and
        // neither attack nor cast, 9 keeps it from acting until it is hurt,
        // 10 makes it act at random, 11 keeps it from casting.
        {609, "Dead"}, {610, "Poisoned"}, {611, "Diseased"}, {612, "Exhausted"}, {613, "Paralysed"},
        {614, "Fled"}, {615, "Drunk"}, {616, "Blinded"}, {617, "Panicked"}, {618, "Asleep"},
        {619, "Confused"}, {620, "Silenced"},
        {625, "Done."},
        {626, "Nobody here needs that."},
        {627, "%s is blinded!"},
        {628, "Nobody can be served."},
        {629, "%s can see again."},
        {630, "%s resists part of the spell."},
        {631, "Learn which spell?"},
        {632, "Age %d years, level %d"},
        {633, "Life points"},
        {634, "Spell points"},
        // Attributes 0-7 (635 + index) and skills (643 + index).
        {635, "Strength"}, {636, "Wisdom"}, {637, "Agility"}, {638, "Speed"}, {639, "Endurance"},
        {640, "Charm"}, {641, "Luck"}, {642, "Magic resistance"},
        {643, "Close combat"}, {644, "Ranged combat"}, {645, "Lock picking"}, {646, "Searching"},
        {647, "Attributes"},
        {648, "Skills"},
        {649, "STR"}, {650, "WIS"}, {651, "AGI"}, {652, "SPD"}, {653, "END"}, {654, "CHA"}, {655, "LUC"},
        {656, "RES"},
        {657, "CLC"}, {658, "RNG"}, {659, "PCK"}, {660, "SRC"},
        {661, "Conditions"},
        {662, "Languages"},
        {663, "Common"}, {664, "Old tongue"}, {665, "Beast speech"},
        {666, "Change the battle formation"},
        {667, "Experience"},
        {668, "Training"},
        {669, "Magic"},
        // The timed spell effects of a member (670 + slot): damage, protection
        // and magic resistance bonuses.
        {670, "Damage"}, {671, "Protection"}, {672, "Resistance"},
        {673, "%d for %d"},
        {674, "Place %s here."},
        {675, "Weight"},
        {676, "Type"},
        {677, "Damage: %d"},
        {678, "Protection: %d"},
        {679, "%d kg"},
        {680, "Weight: %ld g of %ld g"},
        {681, "Damage"},
        {682, "Protection"},
        {683, "Details"},
        {684, "%u g"},
        {685, "First penalty"}, {686, "Second penalty"},
        {687, "None"},
        {688, "Life bonus"}, {689, "Spell bonus"}, {690, "Attribute"}, {691, "Skill"},
        {692, "Spell"},
        {693, "Recharges"},
        {694, "Show the details"},
        {695, "Close the window"},
        {696, "Main menu"},
        {697, "Battlefield"},
        {698, "Nobody is there."},
        {699, "{NAME} carries too much to move."},
        // Main menu.
        {700, "Main menu"},
        {701, "Toggle death"},
        {702, "New game"},
        {703, "Continue"},
        {704, "Load game"},
        {705, "Save game"},
        {706, "Options"},
        {707, "Intro"},
        {708, "Credits"},
        {709, "Quit"},
        {710, "Really quit the game?"},
        {711, "Load which game?"},
        {712, "Save in which slot?"},
        {713, "Overwrite this saved game?"},
        {714, "Name of the saved game:"},
        {715, "Start a new game?"},
        {716, "(empty)"},
        {717, "There are no saved games."},
        {718, "Carries no cursed item."},
        {719, "Choose a member."},
        {720, "{NAME} sees the trap in time and steps aside."},
        {721, "That one cannot move."},
        {722, "That square is taken."},
        {723, "Wait"},
        {724, "Wait how many hours?"},
        {725, "{SUBJ}{NAME} pays the missing spell points with life points."},
        {726, "Rest here?"},
        {727, "How much gold?"},
        {728, "Give this much gold?"},
        {729, "How many rations?"},
        {730, "Give this much food?"},
        {731, "%s resists the spell."},
        {732, "The party is very tired."},
        {733, "Someone is exhausted."},
        {734, "Monsters attack!"},
        {735, "Not during a conversation."},
        {736, "%s breaks!"},
        {737, "%s strikes at the usual pace again."},
        {738, "The strength of %s fades."},
        {739, "%s is paralysed!"},
        {740, "%s can move again."},
        {741, "Music volume"},
        {742, "Effects volume"},
        {743, "View size"},
        {744, "Nobody here is cursed."},
        {745, "Remove whose curse?"},
        {746, "No action"},
        // Level-up messages: name, level, maximum life points, [maximum
        // spell points,] training points gained, attacks per round; each
        // number after its label, so that any number reads well.
        {748, "%s has reached level %u. Maximum life points: %d. Maximum spell points: %d. "
              "Training points gained: %d. Attacks per round: %d."},
        {749, "%s has reached level %u. Maximum life points: %d. Training points gained: %d. "
              "Attacks per round: %d."},
        {750, "%s has reached the highest level."},
        {751, "This item is broken."},
        {752, "The backpack of %s is full."},
        // Special items put into use (753 + n): bit 0 turns the direction
        // window on, bit 1 the sighting window, bit 3 (the demo's pocket
        // clock) the clock; bit 2 shows nothing. 755 is also the refusal of the
        // participant menu's Advance once the party has advanced this round:
        // one wording for both, which says it is done and needs no repeat.
        {753, "The compass now shows the way."}, {754, "The watch-eye now shows who sees you."},
        {755, "Done. Once is enough."}, {756, "The clock now shows the time."},
        // A member of condition 5 (fled): its inventory is refused.
        {757, "Out of reach: this one has fled."},
        {758, "him"},
        {759, "Not on the dead during a battle."},
        {761, "{SUBJ}{NAME} is ill and grows weaker."},
        // Conditions announced (762 + bit) about the character that SUBJ selects.
        {762, "{SUBJ}{NAME} is dead."}, {763, "{SUBJ}{NAME} is poisoned."}, {764, "{SUBJ}{NAME} is diseased."},
        {765, "{SUBJ}{NAME} is exhausted."}, {766, "{SUBJ}{NAME} is paralysed."}, {767, "{SUBJ}{NAME} has fled."},
        {768, "{SUBJ}{NAME} is drunk."}, {769, "{SUBJ}{NAME} is blinded."}, {770, "{SUBJ}{NAME} panics."},
        {771, "{SUBJ}{NAME} falls asleep."}, {772, "{SUBJ}{NAME} is confused."}, {773, "{SUBJ}{NAME} is silenced."},
        {774, "%s is immune."},
        {775, "The disk is full; the game was not saved."},
        {776, "her"}, {777, "it"},
        // Quit's question after the temporary save failed (mainmenu.cpp).
        {778, "The game in progress was not saved and will be lost. Quit all the same?"},
        // SETUP.INI did not take what was written (saveload.cpp, options_window.cpp).
        {779, "SETUP.INI could not be written, so it does not name this game: at the next start, Continue will "
              "start the older game named there, not this one."},
        {780, "The settings could not be written to SETUP.INI: they hold until the game ends, and the next start "
              "uses the old ones."},
        {796, "The party needs rest."},
        // The item menu's labels and refusals.
        {16, "Learn spell"}, {18, "Use on"}, {19, "Cast spell"}, {20, "Use"}, {131, "Activate"},
        {132, "It is already in use."}, {186, "The spell cannot be cast here."}, {191, "It is broken."},
        {607, "Use"}, {760, "Not during combat."},
    };
    return kTexts;
}

// Spell names (202 + 30 x class + number) of the spells that exist, each
// naming what its handler does (the visual ones what the player sees).
const char* SpellName(int cls, int number) {
    static const char* const kNames[7][30] = {
        {"Binding", nullptr, nullptr, "Swiftness", "Reveal", "Glitter", "Bright glitter", "Great glitter",
         "Lesser heal", "Pillar", "Great pillar", "Mighty pillar", "Slumber", "Snare", "Dispel", nullptr, "Sobriety",
         "Clear sight", "Cure poison", "Searing glow", "Light"},
        {"Restore", "Map sight", "Renewal", "Shift", "Greater heal", "Retreat", nullptr, nullptr, "Vortex",
         "Silence", "Rest"},
        {"Berserk", "Lift", "Greater lift", "Mighty lift", "Orbs", "Shield", "Heal", "Halo", "Great halo",
         "Bright halo"},
        {"Orb", "Circling orbs", "Chain bolt", "Column", "Storm", "Whirl", "Flash trap", "Great flash trap",
         "Spark trap", "Great spark trap", "Drain", "Mind drain", "Self shield", "Unmake", "Quiet dispel"},
        {},
        {"Panic dart", "Poison dart", "Silence dart", "Plague dart"},
        {},
    };
    if (cls < 0 || cls > 6 || number < 1 || number > 30) return nullptr;
    return kNames[cls][number - 1];
}

}  // namespace

std::string System_text(int n) {
    const auto& t = Wording();
    if (auto it = t.find(n); it != t.end()) return it->second;
    if (n >= 203 && n <= 412) {
        const int cls = (n - 203) / 30, number = (n - 203) % 30 + 1;
        if (const char* s = SpellName(cls, number)) return s;
    }
    return "(unused)";
}

Bytes Build_system_texts() {
    Bytes out;
    for (int n = 0; n < kSystemTextCount; n++) {
        char head[16];  // room for any int: the compiler cannot see n stays below 800
        snprintf(head, sizeof head, "[%04d:", n);
        const std::string text = System_text(n);
        out.insert(out.end(), head, head + 6);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(']');
        if (n + 1 < kSystemTextCount) out.push_back('\n');
    }
    return out;
}

}  // namespace demo_data
