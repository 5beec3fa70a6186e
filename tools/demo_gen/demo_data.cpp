// The demo game directory's tree (see demo_data.h): which file holds what.
// The contents are made by area in the other demo_*.cpp files (demo_parts.h).
#include "demo_parts.h"

namespace demo_data {

// The scene as demo_data.h tells it; CR LF line ends, the last line without one.
std::string Script_scene() {
    const int up = kScriptCameraRise;
    const std::vector<std::string> lines = {
        "; Evening on the green: Brannock, the party and the town's bell",
        "party_move 0 -1",
        "show_map",
        "npc_lock " + std::to_string(kBrannockSlot),
        "npc_move " + std::to_string(kBrannockSlot) + " 0 -1",
        "update " + std::to_string(kScriptUpdates),
        "camera_lock",
        "camera_move 0 -" + std::to_string(up),
        "update 8",
        "camera_move 0 " + std::to_string(up),
        // camera_move only sets the view, and the map does not update under
        // a text window: one frame shows the view back over the party.
        "update 1",
        "camera_unlock",
        "text " + std::to_string(kScriptTexts[0]),
        "npc_text " + std::to_string(kBrannockCharacter) + " " + std::to_string(kScriptTexts[1]),
        "party_member_text 1 " + std::to_string(kScriptTexts[2]),
        "fade_to_black",
        "show_pic " + std::to_string(kScriptPicture) + " " + std::to_string(kScriptPictureX) + " " +
            std::to_string(kScriptPictureY),
        "fade_from_black",
        "pause 30",
        "fade_to_black",
        "fill_screen 0",
        "fade_from_black",
        "play_anim " + std::to_string(kSquareAnimation) + " " + std::to_string(kScriptAnimX) + " " +
            std::to_string(kScriptAnimY) + " 1 " + std::to_string(0x80 | 3),
        "show_map",
        "song " + std::to_string(kFirstMapMusic),
        "sound " + std::to_string(kAnimSample) + " 0 0 0 0",
        "do_event_chain " + std::to_string(kScriptChain),
    };
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    return text;
}

Bytes Script_picture_pixels() { return ScriptPicture().px; }
Bytes Sleep_picture_pixels() { return SleepPicture().px; }

int Font_width(int font, int glyph) {
    static const uint8_t kWidths[112] = {
        0, 4, 4, 4, 4, 4, 2, 4, 4, 1, 2, 4, 2, 7, 4, 4, 4, 4, 3, 4, 2, 4, 4, 7, 4, 4, 3, 4,
        4, 4, 4, 4, 4, 4, 4, 1, 4, 5, 4, 5, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 2, 4, 4,
        5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 3, 4, 1, 4, 2, 2, 5, 4,
        5, 5, 3, 3, 3, 3, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 4, 4, 4, 4, 4, 3, 4, 4, 0};
    if (glyph < 0 || glyph > 111) return 0;
    if (font == 0) return kWidths[glyph];
    return glyph >= 1 && glyph <= 110 ? 8 : 0;
}

int Text_width(const std::string& text) {
    int width = 0;
    for (char c : text) {
        const int g = Glyph(c);
        if (g) width += Advance(g);
    }
    return width ? width - 1 : 0;
}

std::vector<std::pair<int, int>> Text_ink(const std::string& text) {
    std::vector<std::pair<int, int>> ink;
    int x = 0;
    for (char ch : text) {
        if (ch == ' ') {
            x += 4;
            continue;
        }
        const int g = Glyph(ch);
        if (!g) continue;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (Demo_glyph(g)[r] & (0x80 >> c)) ink.emplace_back(x + c, r);
        x += Advance(g);
    }
    return ink;
}

void Build_demo_tree(Tree* out) {
    Tree& t = *out;
    t = Tree{};
    t.files["VELMOR.EXE"] = TextBytes("KX-Main demo game directory: this file marks the game directory.\n");
    t.files["SETUP.INI"] = TextBytes(
        "[SYSTEM]\nLANGUAGE=2\nDEMO=N\n[VELMOR]\n3D_WINDOW_SIZE=100\nCOMBAT_DETAIL_LEVEL=3\n"
        "COMBAT_MESSAGE_SPEED=10\nMIDI_VOLUME=127\nDIGI_VOLUME=127\n");
    t.files["Velmor.cfg"] = TextBytes("# KX-Main configuration of the demo game directory\nIntro = off\n");
    t.dirs.insert("SAVES");
    t.dirs.insert("VIDEO");
    t.files["VIDEO/INTRO.SMK"] = Intro_video();
    t.files["VIDEO/CREDITS.SMK"] = Credits_video();
    t.dirs.insert("DRIVERS");
    t.dirs.insert("XLDLIBS");
    t.dirs.insert("XLDLIBS/INITIAL");
    t.dirs.insert("XLDLIBS/CURRENT");

    const std::string x = "XLDLIBS/";
    t.files[x + "SLAB"] = Slab();
    t.files[x + "PALETTE.000"] = InterfaceColours();
    {
        std::map<uint16_t, Bytes> palettes;
        for (int p = 1; p <= 5; p++) palettes[uint16_t(p)] = MapPalette(p);
        palettes[kFirstMapNightPalette] = NightPalette(MapPalette(kFirstMapPalette));
        palettes[21] = AutomapPalette(1);
        palettes[46] = AutomapPalette(2);
        palettes[kInventoryPalette] = InventoryPalette();
        for (int b = 1; b <= kCombatBackgrounds; b++) palettes[kCombatPalettes[b - 1]] = CombatPalette(b);
        t.files[x + "PALETTE0.XLD"] = NumberedLibrary(palettes, 0);
    }
    t.files[x + "SONGS0.XLD"] = NumberedLibrary({{kFirstMapSong, FirstMapTune()}, {kCombatSong, CombatTune()}}, 0);
    t.files[x + "FONTS0.XLD"] = Library({FontImages(0), FontImages(1)});
    {
        std::map<uint16_t, Bytes> pictures;
        for (int k = 0; k < 8; k++) pictures[uint16_t(20 + k)] = MenuPicture(k);
        pictures[kScriptPicture] = Ilbm(ScriptPicture(), MapPalette(kFirstMapPalette));
        pictures[kLootPicture] = Ilbm(TitledPicture(LootPicture()), InventoryPalette());
        pictures[kSleepPicture] = Ilbm(SleepPicture(), MapPalette(kFirstMapPalette));
        pictures[kChestPictureEmpty] = Ilbm(TitledPicture(ChestPicture(0)), InventoryPalette());
        pictures[kChestPictureFilled] = Ilbm(TitledPicture(ChestPicture(1)), InventoryPalette());
        pictures[kChestPictureLock] = Ilbm(ChestPicture(2), InventoryPalette());
        pictures[kDoorPicture] = Ilbm(ChestPicture(3), InventoryPalette());
        t.files[x + "PICTURE0.XLD"] = NumberedLibrary(pictures, 0);
    }
    {
        std::vector<Bytes> sets;
        for (int s = 1; s <= 5; s++) sets.push_back(EventSet(int(kEventTexts[s].size())));
        sets[0] = AnsweringEventSet(kNewGameAction, 32000, 255);
        sets[1] = ItemEventSet();
        sets[2] = WardingEventSet();
        static_assert(kCorwenSets[0] == 6 && kCorwenSets[1] == 7);
        sets.push_back(CorwenGreetingSet());
        sets.push_back(CorwenAnswerSet());
        AddVillagerSets(sets);
        t.files[x + "EVNTSET0.XLD"] = Library(sets);
    }
    t.files[x + "ITEMLIST.DAT"] = ItemList();
    t.files[x + "ITEMNAME.DAT"] = ItemNames();
    t.files[x + "ITEMGFX"] = ItemGraphics();
    t.files[x + "SPELLDAT.DAT"] = SpellData();
    t.files[x + "FBODPIX0.XLD"] = FullBodyPictures();
    {
        std::vector<Bytes> portraits = {Portrait(kPartyColours[0]), Portrait(kPartyColours[1]),
                                        Portrait(kPartyColours[2])};
        AddVillagerPortraits(portraits);
        t.files[x + "SMLPORT0.XLD"] = Library(portraits);
    }
    static_assert(kBrannockPortrait == 4);
    t.files[x + "SCRIPT0.XLD"] = NumberedLibrary({{kScript, TextBytes(Script_scene())}}, 0);
    // The party's figures by character: Tamsin 9, Corwen 10, Ilsa 11.
    std::map<uint16_t, Bytes> small_figures, big_figures;
    for (uint16_t c = 1; c <= 3; c++) {
        small_figures[uint16_t(8 + c)] = Figure(16, 32, kPartyColours[c - 1]);
        big_figures[uint16_t(8 + c)] = Figure(32, 48, kPartyColours[c - 1]);
    }
    t.files[x + "PARTKL0.XLD"] = NumberedLibrary(small_figures, 0);
    t.files[x + "PARTGR0.XLD"] = NumberedLibrary(big_figures, 0);
    // The villagers' figures: Brannock's 1, Ostra's 2, Tobin's 4 and Hesk's
    // 5; the wolf pack's 3.
    t.files[x + "NPCKL0.XLD"] = Library({VillagerFigure(kBrannockCharacter), VillagerFigure(2), WolfFigure(),
                                         VillagerFigure(kTobinCharacter), VillagerFigure(kHeskCharacter)});
    t.files[x + "SAMPLES0.XLD"] = NumberedLibrary({{kHumSample, Sample(kHumSample)},
                                                   {kAlertSample, Sample(kAlertSample)},
                                                   {kPartySpellSample, Sample(kPartySpellSample)}},
                                                  0);
    t.files[x + "SAMPLES1.XLD"] = NumberedLibrary(
        {{kLockSample, Sample(kLockSample)}, {kTrapSample, Sample(kTrapSample)}, {kStepSample, Sample(kStepSample)}}, 1);
    std::map<uint16_t, Bytes> effect_samples = {{kHitSample, Sample(kHitSample)},
                                                {kSpellEffectSample, Sample(kSpellEffectSample)},
                                                {kDrainSample, Sample(kDrainSample)}};
    Add_trap_spell_samples(effect_samples);
    for (const uint16_t n : kSpellSamples103) effect_samples[n] = Spell_sample_103(n);
    Add_sparks_orbs_spell_samples(effect_samples);
    Add_column_kill_spell_samples(effect_samples);
    for (const uint16_t n : kBeamHaloOrbSamples) effect_samples[n] = Beam_halo_orb_sample(n);
    for (const uint16_t n : kCoverPillarSpellSamples) effect_samples[n] = Sample(n);
    Add_storm_spell_samples(effect_samples);
    t.files[x + "SAMPLES2.XLD"] = NumberedLibrary(effect_samples, 2);
    t.files[x + "MAPDATA3.XLD"] = NumberedLibrary(
        {{kFirstMap, FirstMap()}, {kClearingMap, ClearingMap()}, {kDungeonMap, DungeonMap()}}, 3);
    t.files[x + "LABDATA0.XLD"] = Library({DungeonLab()});
    t.files[x + "3DWALLS0.XLD"] = dungeon3d::Walls();
    t.files[x + "3DOBJEC0.XLD"] = dungeon3d::Objects();
    t.files[x + "3DOVERL0.XLD"] = dungeon3d::Overlays();
    t.files[x + "3DFLOOR0.XLD"] = dungeon3d::Floors();
    t.files[x + "3DBCKGR0.XLD"] = dungeon3d::Backgrounds();
    t.files[x + "AUTOGFX0.XLD"] = Library({AutomapGraphics(1), AutomapGraphics(2)});
    // Tile set 3 shares tile set 1's icons and has a block list of its own.
    t.files[x + "ICONDAT0.XLD"] = NumberedLibrary({{1, IconData()}, {kClearingTileSet, IconData()}}, 0);
    t.files[x + "ICONGFX0.XLD"] = NumberedLibrary({{1, IconGraphics()}, {kClearingTileSet, IconGraphics()}}, 0);
    t.files[x + "BLKLIST0.XLD"] = NumberedLibrary({{1, BlockList()}, {kClearingTileSet, ClearingBlockList()}}, 0);

    const Bytes systexts = Build_system_texts();
    const Bytes flics = Flics();
    for (const char* lang : {"GERMAN", "ENGLISH", "FRENCH"}) {
        const std::string l = x + lang + "/";
        t.dirs.insert(x + lang);
        t.files[l + "SYSTEXTS"] = systexts;
        t.files[l + "WORDLIS0.XLD"] = Library({WordList(1), WordList(2), WordList(3)});
        t.files[l + "FLICS0.XLD"] = flics;
        std::vector<Bytes> texts;
        for (int s = 1; s <= 5; s++) texts.push_back(TextBlock(kEventTexts[s]));
        texts[0] = TextBlock({kEventTexts[1][0], kWelcomeText});
        static_assert(kDraughtText == 2 && kSalveText == 3 && kHerbUseText == 4);
        texts[1] = TextBlock({kEventTexts[2][0], kSignalAnswerText, kRemedyTexts[0], kRemedyTexts[1], kRemedyTexts[2]});
        texts.push_back(CorwenGreetingTexts());
        texts.push_back(CorwenAnswerTexts());
        AddVillagerTexts(texts);
        t.files[l + "EVNTTXT0.XLD"] = Library(texts);
        t.files[l + "MAPTEXT3.XLD"] =
            NumberedLibrary({{kFirstMap, TextBlock(FirstMapTexts())},
                             {kClearingMap, TextBlock(kClearingTexts)},
                             {kDungeonMap, TextBlock({"{BLOK000}The Cold Steps{BLOK001}The West Hall",
                                                      "The air is cold and still.",
                                                      "The sign reads: The Cold Steps. Mind the pillars.",
                                                      "The door is barred from the other side."})}},
                            3);
    }

    {
        CharacterTraits wolf{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 12, 0, {"Wolf", "Wolf", "Wolf"}, {}, {}, {}};
        wolf.slots = {{10, Packet(kWolfPeltItem, 1)}};
        CharacterTraits bandit{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 45, 2, 30, 0,
                             {"Bandit", "Bandit", "Bandit"}, {}, {}, {}};
        bandit.slots = {{10, Packet(kBowItem, 1)}, {11, Packet(kArrowsItem, 12)}};
        // Spells 1 (one opponent) and 5 (all of them) of class 0.
        const CharacterTraits shaman{2, 0, 0, 0, 0x01, 4, 0, 0, 0, 0, 0, 5, 0, 22, 30,
                                   {"Schamane", "Shaman", "Chaman"}, {(1u << 1) | (1u << 5)}, {3000}, {}};
        CharacterTraits poacher{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 15, 0, 26, 0, {"Wilderer", "Poacher", "Braconnier"}, {}, {}, {}};
        poacher.slots = {{10, Packet(kSlingItem, 1)}};
        const CharacterTraits viper{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 18, 0, {"Viper", "Viper", "Vipere"}, {}, {}, {}};
        // The wolves (12 life points each) bite (natural weapons, damage 2)
        // often (close-range skill 50) but never critically (critical skill
        // 0: no bite kills outright) and never lose their courage: they wear
        // down a party that only waits, while a new game's Tamsin, who lands
        // most of her blows, wins against the pen's two in a few rounds with
        // the attack order.
        Bytes wolf_record = MonsterCharacter(wolf, 1, 1, 100, 65, 20);
        Put16(wolf_record, 218, 2);
        Put16(wolf_record, 122, 50);
        Put16(wolf_record, 122 + 8 * 2, 0);
        // The bandits who wander the Cold Steps (30 life points each) carry
        // the bow and 12 arrows in the pack, and the first long-range attack
        // one chooses puts them in hand; from then on he shoots from his rows
        // (long-range skill 25) or comes to strike with natural weapons
        // (damage 3, close-range skill 20), and hits seldom, never
        // critically (critical skill 0: no arrow or blow kills outright).
        // The party cannot leave its own two rows to reach him: a new game's
        // Tamsin waits for him and strikes once he stands beside her, and
        // with the attack order she wins most battles, while one who only
        // waits is worn down over many rounds.
        Bytes bandit_record = MonsterCharacter(bandit, 2, 3, 50, 40, 35);
        Put16(bandit_record, 122 + 8 * 2, 0);
        // The shaman without natural weapons; the others hit with them
        // (damage 3).
        Bytes shaman_record = MonsterCharacter(shaman, kShamanMonster, 9, 60, 40, 30);
        Put16(shaman_record, 218, 0);
        static_assert(kShamanMonster == 3 && kPoacherMonster == 4 && kViperMonster == 5);
        t.files[x + "MONCHAR0.XLD"] =
            Library({wolf_record, bandit_record, shaman_record,
                     MonsterCharacter(poacher, kPoacherMonster, 7, 40, 40, 25),
                     MonsterCharacter(viper, kViperMonster, 4, 80, 40, 20)});
        std::vector<Bytes> monster_graphics, icons = {TacticalIcon(kPartyColours[0]), TacticalIcon(kPartyColours[1]),
                                                       TacticalIcon(kPartyColours[2])};
        for (const DemoMonsterDisplay& d : kMonsterDisplays) {
            if (monster_graphics.size() < d.graphics) monster_graphics.resize(d.graphics);
            monster_graphics[d.graphics - 1u] = Monster_graphics(d.graphics);
            const size_t icon = size_t(d.graphics + kMonsterIconOffset);
            if (icons.size() < icon) icons.resize(icon);
            icons[icon - 1] = Monster_icon(d.graphics);
        }
        t.files[x + "MONGFX0.XLD"] = Library(monster_graphics);
        static_assert(kMonsterGroups == 3 && kDebugBattleGroup == 2 && kWolfGroup == 3);
        // The debug battle: the shaman (square 0), the poacher (6), the
        // bandit (7), a wolf (10) and the viper (11). Map 300's pen: two
        // wolves, one behind the other.
        t.files[x + "MONGRP0.XLD"] = Library({MonsterGroup({{8, 2}}),
                                              MonsterGroup({{0, kShamanMonster}, {6, kPoacherMonster}, {7, 2}, {10, 1},
                                                            {11, kViperMonster}}),
                                              MonsterGroup({{3, 1}, {9, 1}})});
        t.files[x + "TACTICO0.XLD"] = Library(icons);
        std::vector<Bytes> backgrounds;
        for (int b = 1; b <= kCombatBackgrounds; b++) backgrounds.push_back(CombatBackground(b));
        t.files[x + "COMBACK0.XLD"] = Library(backgrounds);
    }

    // The game-state libraries of a new game: exactly 16.
    const std::string in = x + "INITIAL/";
    const auto combat_spells = [](CharacterTraits& c, uint16_t strength) {
        for (int k = 0; k < 7; k++) {
            c.known[k] = kCombatSpellMasks[k];
            c.strength[k] = kCombatSpellMasks[k] ? strength : 0;
        }
    };
    CharacterTraits tamsin{0, 1, 0, 0, kCasterSpellClasses, 1, 0x01, 9, 1, 4, 5, 50, 12, 30, kTamsinSpellPoints,
                         {"Tamsin", "Tamsin", "Tamsin"}, {}, {}, {}};
    combat_spells(tamsin, kTamsinSpellStrength);
    // A new game's lone member lands most of her blows: the wolves' pen is
    // the first fight the README leads to.
    tamsin.close_skill = kTamsinCloseSkill;
    tamsin.damage = kTamsinDamage;
    tamsin.slots = {{4, Packet(1, 1)}, {10, Packet(2, 5)}, {11, Packet(3, 1)}, {12, Packet(4, 1)}};
    // For carrying with the mouse: stacks of 70 and 99 herbs and the moon
    // ring; backpack slots 5-8 (row 2) stay empty. Nothing in her pack
    // animates, so her inventory stands still between two pictures.
    tamsin.slots.insert(tamsin.slots.end(), {{13, Packet(2, 70)}, {18, Packet(2, 99)}, {19, Packet(6, 1)}});
    // For the item menu: 3 draughts, the scroll, 2 salves, the pocket clock and
    // the wand (backpack slots 11-15).
    tamsin.slots.insert(tamsin.slots.end(), {{20, Packet(7, 3)}, {21, Packet(8, 1)}, {22, Packet(9, 2)},
                                             {23, Packet(10, 1)}, {24, Packet(11, 1)}});
    // For the examine window: the ring of woe (backpack slot 16).
    tamsin.slots.push_back({9 + kWoeRingBackpackSlot, Packet(kWoeRingItem, 1)});
    // For the locks: the iron key.
    tamsin.slots.push_back({9 + kKeyBackpackSlot, Packet(kKeyItem, 1)});
    // For the repairer: a broken bow.
    Bytes bow = Packet(kBowItem, 1);
    bow[3] |= kBrokenPacketFlag;
    tamsin.slots.push_back({9 + kBrokenBowBackpackSlot, bow});
    // Corwen and Ilsa are not in a new game's party; SAVE.099 has them.
    CharacterTraits corwen{0, 0, 0, 1, 0, 2, 0x01, kCorwenFigure, kCorwenPortrait, kCorwenSets[0], kCorwenSets[1], kCorwenGold, kCorwenFood, 38, 0,
                         {"Corwen", "Corwen", "Corwen"}, {}, {}, {}};
    corwen.slots = {{10, Packet(3, 1)}, {11, Packet(5, 1)}, {12, Packet(kLetterItem, 1)}};
    CharacterTraits ilsa{0, 1, 0, 0, kCasterSpellClasses, 1, 0x01, 11, 3, 0, 0, 25, 8, 24, kIlsaSpellPoints,
                         {"Ilsa", "Ilsa", "Ilsa"}, {}, {}, {}};
    combat_spells(ilsa, kIlsaSpellStrength);
    ilsa.slots = {{10, Packet(2, 2)}, {11, Packet(kMendingWandItem, 1)}, {12, Packet(kLightScrollItem, kLightScrolls)}};
    const std::vector<Bytes> party = {Character(tamsin), Character(corwen), Character(ilsa)};
    t.files[in + "PRTCHAR0.XLD"] = Library(party);
    t.files[in + "NPCCHAR0.XLD"] = Library(VillagerCharacters());
    for (int n = 0; n <= 2; n++) t.files[in + "AUTOMAP" + std::to_string(n) + ".XLD"] = Library({});
    t.files[in + "AUTOMAP3.XLD"] = NumberedLibrary({{kDungeonMap, Bytes((kDungeonW * kDungeonH + 7) / 8, 0)}}, 3);
    t.files[in + "CHESTDT0.XLD"] = Library(DemoChests());
    for (int n = 1; n <= 4; n++) t.files[in + "CHESTDT" + std::to_string(n) + ".XLD"] = Library({});
    t.files[in + "MERCHDT0.XLD"] = Library({Merchant_stock(kMerchantNumber), Merchant_stock(kBuyingMerchantNumber)});
    for (int n = 1; n <= 4; n++) t.files[in + "MERCHDT" + std::to_string(n) + ".XLD"] = Library({});

    t.files[kClearingSavedGamePath] = ClearingSavedGame(t, party);
    t.files[kBackRowSavedGamePath] = ClearingSavedGame(t, party, "Back row", kBackRowFormation);
    AddStatusBandSavedGame(t, party);
    Add_combat_view_files(t);
}

}  // namespace demo_data
