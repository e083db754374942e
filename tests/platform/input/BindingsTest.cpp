// The bindings file: its faults, and docs/controls.md listing exactly what it binds.
#include "platform/input/InputBindings.h"
#include "platform/input/VirtualInput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace gb {
namespace {

// Joined by the compiler, so the macro has to expand to a string literal.
const char* kGameBindings = GRAVBOX_DATA_DIR "/input/bindings.json";

// Returns the texts between pairs of backticks in order: "`D`, `RightArrow`" gives D and
// RightArrow. A cell without any gives an empty list.
std::vector<std::string> Ticked(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex tick("`([^`]+)`");
  // A default-constructed iterator marks the end. The matches point into cell, which has to stay
  // alive during the loop.
  for (std::sregex_iterator it(cell.begin(), cell.end(), tick), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

// Splits a table row into trimmed cells: "| `Jump` | `Space` | | Leap |" gives "`Jump`",
// "`Space`", "" and "Leap". Blank cells are kept, so a column keeps its index.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  // Drops the leading bar, which would otherwise yield an empty first cell and shift every column.
  // The closing bar adds none, because getline finds nothing after it.
  std::stringstream ss(row.substr(1));
  std::string cell;
  while (std::getline(ss, cell, '|')) {
    // A blank cell has no first non-space character; npos is caught below, before it can reach
    // substr.
    const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return cells;
}

// The bindings the tables of docs/controls.md describe: rows of "## Axes" (name, + keys, - keys,
// mouse x/y) and of "## Buttons" (name, keys, wheel, what it does).
InputBindings BindingsOfTheDoc(const std::string& path) {
  // ASSERT_TRUE cannot be used in a function that returns a value. If the file does not open, the
  // result is empty and the caller's size check fails.
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  InputBindings out;
  std::string line, section;
  while (std::getline(in, line)) {
    // Any second-level heading changes the section, so tables under headings other than Axes and
    // Buttons are ignored.
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    // Binding rows begin with a name in backticks, which passes over a plain header row and its
    // line of dashes.
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> c = Cells(line);
    const std::vector<std::string> name = Ticked(c[0]);
    // A row describes one binding, so a first cell with several quoted names is not taken as one.
    if (name.size() != 1) continue;
    auto keys = [](const std::string& cell) {
      std::vector<KeyCode> k;
      for (const std::string& n : Ticked(cell)) {
        // An unknown name stays in the list as None, so the comparison with the data file fails
        // too instead of hiding the gap.
        k.push_back(KeyFromName(n));
        EXPECT_NE(k.back(), KeyCode::None) << "unknown key name `" << n << "` in the doc";
      }
      return k;
    };
    if (section == "Axes") {
      // -1 means no mouse axis; a fourth cell beginning with x or y changes it to 0 or 1.
      InputAxisBinding a{name[0], keys(c[1]), keys(c[2]), -1, {}};
      if (c[3].rfind("x", 0) == 0) a.mouseAxis = 0;
      if (c[3].rfind("y", 0) == 0) a.mouseAxis = 1;
      out.axes.push_back(a);
    } else if (section == "Buttons") {
      // Any text in the wheel cell counts as yes. A row of three cells gets an empty use.
      out.buttons.push_back({name[0], keys(c[1]), !c[2].empty(), c.size() > 3 ? c[3] : ""});
    }
  }
  return out;
}

// Turns a key list into text such as [D, RightArrow], or [] when empty, so that a failed
// comparison shows key names. The order of the keys is kept and therefore compared.
std::string Describe(const std::vector<KeyCode>& keys) {
  std::string s;
  for (KeyCode k : keys) s += std::string(s.empty() ? "" : ", ") + KeyName(k);
  return "[" + s + "]";
}

TEST(ControlsDoc, ListsTheBindingsOfTheDataFile) {
  const InputBindings data = LoadInputBindings(kGameBindings);
  const InputBindings doc = BindingsOfTheDoc(GRAVBOX_TEST_DIR "/../docs/controls.md");
  // Fatal, because the loop indexes both lists with the same i. Rows are matched by position, so
  // the document has to keep the order of the data file.
  ASSERT_EQ(doc.axes.size(), data.axes.size()) << "axes in docs/controls.md vs the data file";
  for (size_t i = 0; i < data.axes.size(); ++i) {
    const InputAxisBinding &a = data.axes[i], &d = doc.axes[i];
    EXPECT_EQ(d.name, a.name) << "axis row " << i;
    EXPECT_EQ(Describe(d.positive), Describe(a.positive)) << a.name << " +";
    EXPECT_EQ(Describe(d.negative), Describe(a.negative)) << a.name << " -";
    EXPECT_EQ(d.mouseAxis, a.mouseAxis) << a.name << " mouse";
  }
  ASSERT_EQ(doc.buttons.size(), data.buttons.size()) << "buttons in docs/controls.md vs the data";
  for (size_t i = 0; i < data.buttons.size(); ++i) {
    const InputButtonBinding &b = data.buttons[i], &d = doc.buttons[i];
    EXPECT_EQ(d.name, b.name) << "button row " << i;
    EXPECT_EQ(Describe(d.keys), Describe(b.keys)) << b.name;
    EXPECT_EQ(d.wheel, b.wheel) << b.name << " wheel";
    // The text has to match exactly, so rewording it in one place means rewording it in the other.
    EXPECT_EQ(d.use, b.use) << b.name << ": the doc's \"Used for\" is the controls page's line";
  }
}

TEST(InputBindings, TheGameFileBindsTheAxesItAlwaysHad) {
  const InputBindings b = LoadInputBindings(kGameBindings);
  // Stops the test here if the count differs, since the lines below index up to 3.
  ASSERT_EQ(b.axes.size(), 4u);
  EXPECT_EQ(b.axes[0].name, "Horizontal");
  EXPECT_EQ(b.axes[0].positive, (std::vector<KeyCode>{KeyCode::D, KeyCode::RightArrow}));
  EXPECT_EQ(b.axes[0].negative, (std::vector<KeyCode>{KeyCode::A, KeyCode::LeftArrow}));
  EXPECT_EQ(b.axes[1].name, "Vertical");
  EXPECT_EQ(b.axes[1].positive, (std::vector<KeyCode>{KeyCode::W, KeyCode::UpArrow}));
  EXPECT_EQ(b.axes[1].negative, (std::vector<KeyCode>{KeyCode::S, KeyCode::DownArrow}));
  EXPECT_EQ(b.axes[2].name, "Mouse X");
  EXPECT_EQ(b.axes[2].mouseAxis, 0);
  EXPECT_EQ(b.axes[3].name, "Mouse Y");
  EXPECT_EQ(b.axes[3].mouseAxis, 1);
  ASSERT_EQ(b.buttons.size(),
            29u);  // with Chat, the sniper scope's Scope and Zoom, Vehicle and six flight keys
  // Works both ways: NextWeapon has to use the wheel and no other button may.
  for (const InputButtonBinding& button : b.buttons)
    EXPECT_EQ(button.wheel, button.name == "NextWeapon") << button.name;
}

// A key feeds one action, or holding it to do one thing does another as well (C once crouched
// and slowed the turn). The pairs the game means are listed here.
TEST(InputBindings, NoKeyFeedsTwoActionsUnlessTheGameMeansIt) {
  // Each pair has to be in alphabetical order, because the names are sorted before the lookup;
  // {"Pause", "Cancel"} would never match.
  const std::set<std::pair<std::string, std::string>> meant = {
      {"Cancel", "Pause"},  // Escape: back in menus, the pause menu in a match
  };
  const InputBindings b = LoadInputBindings(kGameBindings);
  std::map<KeyCode, std::vector<std::string>> users;
  for (const InputAxisBinding& a : b.axes) {
    // The sign keeps the two directions apart, so a key on both sides of one axis shows up as a
    // clash between, say, Horizontal+ and Horizontal-.
    for (KeyCode k : a.positive) users[k].push_back(a.name + "+");
    for (KeyCode k : a.negative) users[k].push_back(a.name + "-");
  }
  for (const InputButtonBinding& button : b.buttons)
    for (KeyCode k : button.keys) users[k].push_back(button.name);
  // With no keys at all the loop below would have nothing to check and the test would pass.
  ASSERT_FALSE(users.empty());
  for (auto& [key, names] : users) {
    std::sort(names.begin(), names.end());
    // Goes through every pair once: a key with three users gives three pairs, and each has to be
    // listed. A key listed twice in one action pairs the name with itself and fails as well.
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = i + 1; j < names.size(); ++j)
        EXPECT_TRUE(meant.count({names[i], names[j]}))
            << KeyName(key) << " feeds both " << names[i] << " and " << names[j];
  }
  // The slow turn is a button of its own, away from crouching.
  for (const InputButtonBinding& button : b.buttons)
    if (button.name == "SlowTurn") {
      EXPECT_EQ(button.keys, (std::vector<KeyCode>{KeyCode::LeftAlt}));
    }
}

TEST(InputBindings, EveryEntrySaysWhatItDoes) {
  const InputBindings b = LoadInputBindings(kGameBindings);
  for (const InputAxisBinding& a : b.axes) EXPECT_FALSE(a.use.empty()) << a.name;
  for (const InputButtonBinding& button : b.buttons)
    EXPECT_FALSE(button.use.empty()) << button.name;
  // The text is checked for its type too: a number is refused, not converted.
  EXPECT_THROW(
      InputBindingsFromJson(nlohmann::json::parse(R"({"buttons": [{"name": "J", "use": 3}]})")),
      InputBindingsError);
}

TEST(InputBindings, AnInputWithoutThemKnowsOnlyRegisteredNamesAndKeepsThemWhenBound) {
  VirtualInput input;
  EXPECT_FALSE(input.IsButtonKnown("Jump"));
  input.RegisterAxis("Horizontal");
  // Written before any bindings exist, to show that the value outlives both SetBindings calls
  // below.
  input.SetAxis("Horizontal", 0.5f);
  input.SetBindings(LoadInputBindings(kGameBindings));
  input.SetKey(KeyCode::Space, true);
  // Keys are sampled at the start of a frame, so the press of Space shows only after this call.
  input.BeginFrame(0.1f);
  EXPECT_TRUE(input.GetButtonDown("Jump"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.5f) << "the joystick's registration survives";
  // Empty bindings take away the names that came from the file, even though Space is still held.
  // Horizontal stays known through its registration.
  input.SetBindings({});
  input.BeginFrame(0.1f);
  EXPECT_FALSE(input.IsButtonKnown("Jump"));
  EXPECT_TRUE(input.IsAxisRegistered("Horizontal"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.5f);
}

TEST(InputBindings, FaultsNameTheEntryAndTheField) {
  // The path leads to the entry and the field is the key at fault within it. A repeated name is
  // blamed on the later entry, /buttons/1. A misspelled key such as "key" or "axis" is an error,
  // not skipped, and an axis with both mouse and keys is reported under mouse.
  const struct {
    const char* json;
    const char* path;
    const char* field;
  } cases[] = {
      {R"({"buttons": [{"name": "Jump", "keys": ["Spacebar"]}]})", "/buttons/0", "keys"},
      {R"({"buttons": [{"name": "Jump", "keys": "Space"}]})", "/buttons/0", "keys"},
      {R"({"buttons": [{"name": "Jump"}, {"name": "Jump"}]})", "/buttons/1", "name"},
      {R"({"buttons": [{"keys": ["Space"]}]})", "/buttons/0", "name"},
      {R"({"buttons": [{"name": "Jump", "key": ["Space"]}]})", "/buttons/0", "key"},
      {R"({"buttons": [{"name": "Jump", "wheel": 1}]})", "/buttons/0", "wheel"},
      {R"({"axes": [{"name": "Mouse X", "mouse": "z"}]})", "/axes/0", "mouse"},
      {R"({"axes": [{"name": "Mouse X", "mouse": "x", "positive": ["D"]}]})", "/axes/0", "mouse"},
      {R"({"axes": [{"name": "H"}, {"name": "V", "negative": [7]}]})", "/axes/1", "negative"},
      {R"({"axis": []})", "", "axis"},
  };
  for (const auto& c : cases) {
    try {
      InputBindingsFromJson(nlohmann::json::parse(c.json));
      // Does not stop the loop, so one run shows every row that was wrongly accepted.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const InputBindingsError& e) {
      // Compared for every row, so the unknown top-level key has to report an empty path.
      EXPECT_EQ(e.jsonPath, c.path) << c.json;
      EXPECT_EQ(e.field, c.field) << c.json << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace gb
