// One place decides a run: every command line is either refused with the
// line users see, failed with the error line, or planned, before anything is
// read or written.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontend/dependency_order.h"
#include "frontend/run_plan.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

using TAction = TRunDecision::TAction;

std::vector<std::u16string> Args(const std::vector<std::string>& args) {
  std::vector<std::u16string> wide;
  for (const std::string& arg : args) wide.push_back(FromUtf8(arg));
  return wide;
}

TEST(RunPlanTest, EveryCheckDecidesBeforeTheRun) {
  const struct {
    std::vector<std::string> args;
    TAction action;
    std::string message;  // the refusal's line, or "Kind: message" of a failure
  } rows[] = {
      {{}, TAction::Usage, ""},
      {{"-q"}, TAction::Usage, ""},
      {{"--help", "A.class"}, TAction::Help, ""},
      {{"--version"}, TAction::Version, ""},
      {{"--bogus", "A.class"}, TAction::RefuseCommandLine, "quillon: unknown option '--bogus'"},
      {{"--uses", "U=u.jar", "a.jar"}, TAction::RefuseCommandLine, "quillon: option '--uses' needs '--unit'"},
      {{"--each", "--unit", "L", "a.jar", "out"}, TAction::RefuseOption,
       "quillon: options '--each' and '--unit' do not go together"},
      {{"--unit", "begin", "a.jar"}, TAction::RefuseOption, "quillon: --unit begin: \"begin\" is a reserved word"},
      {{"--unit", "SysUtils", "a.jar"}, TAction::RefuseOption,
       "quillon: --unit SysUtils: the name of a unit of the Pascal run-time library"},
      {{"--each", "--unit-prefix", "Lib-", "a.jar", "out"}, TAction::RefuseOption,
       "quillon: --unit-prefix Lib-: not a Pascal unit name (ASCII letters, digits and \"_\", in parts joined by "
       "\".\")"},
      {{"--map", "p=Lib", "--unit", "Lib", "a.jar"}, TAction::RefuseOption,
       "quillon: --map p=Lib: a unit cannot use itself"},
      {{"a|b.jar"}, TAction::Fail, "EArgumentException: Ungültige Zeichen im Dateinamen"},
      {{"--unit", "L", "a.jar", "out<"}, TAction::Fail, "EArgumentException: Ungültige Zeichen im Pfad"},
      // One rule for a unit name, whatever gives it.
      {{"--map", "p.=System", "a.jar"}, TAction::RefuseOption,
       "quillon: --map p.=System: the name of a unit of the Pascal run-time library"},
      {{"--map", "p.=AndroidAPI.JNIBridge", "a.jar"}, TAction::RefuseOption,
       "quillon: --map p.=AndroidAPI.JNIBridge: the bridge's own unit, which every unit uses already"},
      {{"--map", "p.=Lib.pas", "a.jar"}, TAction::RefuseOption,
       "quillon: --map p.=Lib.pas: a unit name is given without \".pas\" (Lib)"},
      {{"--map", "android.app.=Androidapi.JNI.App", "a.jar"}, TAction::Convert, ""},
      {{"--unit", "U", "--uses", "Androidapi.JNI.Os=b.jar", "a.jar"}, TAction::RefuseOption,
       "quillon: --uses Androidapi.JNI.Os=b.jar: the name of a unit of the Android JNI bridge"},
      {{"--unit", std::string(252, 'u'), "a.jar"}, TAction::RefuseOption,
       "quillon: --unit " + std::string(252, 'u') + ": longer than a unit's file name can be (251 characters)"},
      {{"--each", "--unit-prefix", "", "begin.jar", "out"}, TAction::RefuseOption,
       "quillon: --each begin.jar (unit begin): \"begin\" is a reserved word"},
      {{"--each", "--unit-prefix", "", "SysUtils-1.2.jar", "out"}, TAction::RefuseOption,
       "quillon: --each SysUtils-1.2.jar (unit SysUtils): the name of a unit of the Pascal run-time library"},
      // A group of archives in a cycle takes "_group": that name must fit too.
      {{"--each", std::string(242, 'x') + ".jar", "out"}, TAction::RefuseOption,
       "quillon: --each " + std::string(242, 'x') + ".jar (unit Lib." + std::string(242, 'x') +
           "): longer than a unit's file name can be (251 characters)"},
      {{"--each", "notes.txt", "out"}, TAction::RefuseOption,
       "quillon: --each notes.txt: neither an archive (.jar, .aar, .jmod) nor a folder"},
      {{"--each", "a/okhttp-4.12.jar", "b/okhttp.jar", "out"}, TAction::RefuseOption,
       "quillon: --each b/okhttp.jar and a/okhttp-4.12.jar give one unit name, Lib.okhttp"},
      {{"--each", "a/OkHttp.jar", "b/okhttp.jar", "out"}, TAction::RefuseOption,
       "quillon: --each b/okhttp.jar and a/OkHttp.jar give one unit name, Lib.okhttp"},
      {{"--each", "--map", "okio.=Lib.OKIO", "okio.jar", "okhttp.jar", "out"}, TAction::RefuseOption,
       "quillon: --map okio.=Lib.OKIO: the run writes Lib.okio itself (from okio.jar)"},
      {{"a.jar", "out"}, TAction::Convert, ""},
      {{"--unit", "L", "A.class"}, TAction::Convert, ""},
  };
  for (const auto& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const TRunDecision decision = DecideRun(Args(row.args));
    EXPECT_EQ(decision.Action, row.action);
    if (row.action == TAction::Fail)
      EXPECT_EQ(decision.Failure.Kind + ": " + ToUtf8(decision.Failure.Message), row.message);
    else
      EXPECT_EQ(ToUtf8(decision.Message), row.message);
  }
}

TEST(RunPlanTest, PlansTheModeItsInputsAndItsUnits) {
  const test::TempFolder tmp("plan");
  std::filesystem::create_directories(tmp / "libs/units.jar");  // a folder, not an archive
  for (const char* name : {"libs/okio-3.4.jar", "libs/okhttp-4.12.0.jar", "libs/readme.txt", "libs/x\"y.jar"})
    std::ofstream(tmp / name) << "x";
  const std::string libs = tmp / "libs";

  const TRunDecision each = DecideRun(Args({"-q", "-j", "1", "--each", libs, tmp / "x.aar", "out"}));
  ASSERT_EQ(each.Action, TAction::Convert);
  const TRunPlan& plan = each.Plan;
  EXPECT_TRUE(plan.Each);
  EXPECT_FALSE(plan.Listing);
  EXPECT_EQ(plan.OutputPath, u"out");
  EXPECT_EQ(plan.Workers, 0u);
  std::vector<std::string> planned;
  for (const TEachArchive& archive : plan.EachArchives)
    planned.push_back(ToUtf8(archive.Unit) + " " + ToUtf8(archive.Path) + " " + ToUtf8(archive.Refused));
  // An archive no path can name is kept, to be reported in its turn.
  EXPECT_EQ(planned, (std::vector<std::string>{
                         "Lib.okhttp " + libs + "/okhttp-4.12.0.jar ", "Lib.okio " + libs + "/okio-3.4.jar ",
                         " " + libs + "/x\"y.jar EArgumentException: Ungültige Zeichen im Dateinamen",
                         "Lib.x " + tmp / "x.aar "}));

  const TRunDecision unit = DecideRun(Args({"--unit", "Acme", "-j", "2", "lib.jar"}));
  ASSERT_EQ(unit.Action, TAction::Convert);
  EXPECT_EQ(unit.Plan.UnitName, u"Acme");
  EXPECT_EQ(unit.Plan.Kind, ArchiveKind::Jar);
  EXPECT_EQ(unit.Plan.Threads, 2u);
  EXPECT_TRUE(unit.Plan.Listing);
}

// Units that use one another are written each after the ones it uses; a
// cycle is one group; of groups ready at once, the lowest item first.
TEST(DependencyOrderTest, UsedUnitsComeFirstAndCyclesStayTogether) {
  using Groups = std::vector<std::vector<std::size_t>>;
  const struct {
    std::vector<std::set<std::size_t>> depends;
    Groups order;
  } rows[] = {
      {{}, {}},
      {{{}, {}, {}}, {{0}, {1}, {2}}},
      {{{1}, {2}, {}}, {{2}, {1}, {0}}},                // a chain
      {{{1}, {0}, {}}, {{0, 1}, {2}}},                  // a cycle, ready first
      {{{2}, {}, {1}}, {{1}, {2}, {0}}},
      {{{1}, {2}, {0}, {0}}, {{0, 1, 2}, {3}}},         // a cycle of three and one that uses it
      {{{0}, {}}, {{0}, {1}}},                          // an item that names itself
      {{{3}, {3}, {}, {2}}, {{2}, {3}, {0}, {1}}},      // two that use one
      {{{1}, {0}, {3}, {2}}, {{0, 1}, {2, 3}}},         // two cycles
  };
  for (const auto& row : rows) EXPECT_EQ(DependencyOrder(row.depends), row.order);

  // A long chain: each item after the one it uses.
  constexpr std::size_t kLong = 5000;
  std::vector<std::set<std::size_t>> chain(kLong);
  for (std::size_t i = 0; i + 1 < kLong; ++i) chain[i].insert(i + 1);
  const Groups order = DependencyOrder(chain);
  ASSERT_EQ(order.size(), kLong);
  EXPECT_EQ(order.front(), std::vector<std::size_t>{kLong - 1});
  EXPECT_EQ(order.back(), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace quillon
