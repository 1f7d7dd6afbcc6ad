// Creation by class name: built-in classes, a conduit module registered with the real
// brisvel-regsvr, every cause of error 429, and removal of the registration.
#include "platform/com/CreateObject.h"

#include <gtest/gtest.h>

#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "platform/registry/RegistryStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel::platform {
namespace {

// What one run of the tool gave back. The tests stream the output behind their checks, so a failed
// check shows what the tool itself said.
struct ToolRun {
    int status = -1;
    std::string output;  // standard output, then standard error
};

// Runs brisvel-regsvr with the arguments; the child inherits BRISVEL_HOME.
ToolRun RunRegsvr(std::vector<std::string> args) {
    // RunProgram takes the whole argument vector, so the tool's own path goes in front. The vector
    // was passed by value, which leaves the caller's list as it was.
    args.insert(args.begin(), BRISVEL_REGSVR);
    const ProcessResult run = test::RunProgram(args);
    // A tool that could not start has no streams worth showing, so the reason for the failed start
    // takes their place and appears in the test's log.
    return {run.exitStatus, run.Started() ? run.out + run.err : run.startError};
}

// Asks for the class and returns the description of the error raised, after checking its number.
// When the class is created after all, the test is marked as failed and an empty text comes back,
// which fails the caller's comparison too. Exceptions of other types pass through to the test
// framework.
std::string CreateError(const std::string& className) {
    try {
        CreateObject(className);
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errCantCreate);
        return e.Description();
    }
    ADD_FAILURE() << className << " was created";
    return {};
}

class CreateObjectTest : public ::testing::Test {
  protected:
    // The order of these three members matters. The folder must exist before env_ points
    // BRISVEL_HOME at it, and the variable must be set before the default store is looked up.
    // Destruction runs the other way, so the variable is restored before the folder object goes.
    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    RegistryStore store_ = RegistryStore::Default();

    // Writes the module path as the unnamed value of InprocServer32, the same place where
    // brisvel-regsvr puts it, but without loading or checking the module. That allows entries the
    // tool would refuse. The assertion leaves just this helper; the calling test goes on.
    void RegisterByHand(const std::string& className, const std::string& module) {
        ASSERT_EQ(store_.SetText(HKEY_CLASSES_ROOT, className + "\\InprocServer32", "", module), 0);
    }
};

// A type of its own, so that the cast in the test proves the object came from the registered
// factory.
class BuiltIn : public Object {};

TEST_F(CreateObjectTest, BuiltInClassComesFirstAndIgnoresCase) {
    // This entry leads to a module that cannot be loaded. If the registry were asked before the
    // built-in classes, the first creations below would fail; the last step of the test relies on
    // the same entry.
    RegisterByHand("Brisvel.TestBuiltIn", "/nonexistent/module.so");
    int made = 0;
    // The factory holds a reference to the local counter, so it must not stay registered after the
    // test. Registering the same name again replaces it, which the next steps do.
    RegisterBuiltInClass("Brisvel.TestBuiltIn", [&] {
        ++made;
        return std::make_shared<BuiltIn>();
    });
    ObjectPtr a = CreateObject("brisvel.testbuiltin");
    ObjectPtr b = CreateObject("BRISVEL.TESTBUILTIN");
    EXPECT_NE(std::dynamic_pointer_cast<BuiltIn>(a), nullptr);
    // Two different objects and a count of 2 show that the factory runs for each request and no
    // object is kept for reuse.
    EXPECT_NE(a, b);
    EXPECT_EQ(made, 2);

    // An Error raised inside the factory does not reach the caller as it is. CreateObject raises
    // errCantCreate instead and puts the inner number, source and text into the description.
    RegisterBuiltInClass("Brisvel.TestBuiltIn",
                         []() -> ObjectPtr { Raise(errApplication, "Init", "no way"); });
    EXPECT_EQ(CreateError("Brisvel.TestBuiltIn"),
              "Cannot create \"Brisvel.TestBuiltIn\": the built-in class failed: error 1001 "
              "(Init) no way");
    // What is not an exception of the program's own becomes error 1001 of the class.
    RegisterBuiltInClass("Brisvel.TestBuiltIn", []() -> ObjectPtr { throw 7; });
    // A thrown int carries neither source nor text, so the class name serves as the source and a
    // fixed phrase as the text.
    EXPECT_EQ(CreateError("Brisvel.TestBuiltIn"),
              "Cannot create \"Brisvel.TestBuiltIn\": the built-in class failed: error 1001 "
              "(Brisvel.TestBuiltIn) an exception that is not an error");
    // A factory that returns a null pointer counts as a failure, so the caller gets an error and
    // not an empty ObjectPtr.
    RegisterBuiltInClass("Brisvel.TestBuiltIn", [] { return ObjectPtr(); });
    EXPECT_EQ(CreateError("Brisvel.TestBuiltIn"),
              "Cannot create \"Brisvel.TestBuiltIn\": the built-in class created no object");
    // A null factory withdraws the built-in class. The lookup then goes on to the registry entry
    // made at the start, and its missing module now causes the error.
    RegisterBuiltInClass("Brisvel.TestBuiltIn", nullptr);
    EXPECT_NE(CreateError("Brisvel.TestBuiltIn").find("cannot load module /nonexistent/module.so"),
              std::string::npos);
}

TEST_F(CreateObjectTest, ConduitModuleRegisteredWithRegsvrIsCreatedAndRemoved) {
    ToolRun reg = RunRegsvr({BRISVEL_TEST_CONDUIT_MODULE});
    // The steps below need the registration, so a failure here ends the test.
    ASSERT_EQ(reg.status, 0) << reg.output;
    EXPECT_NE(reg.output.find("registered BrisvelTest.Conduit -> " BRISVEL_TEST_CONDUIT_MODULE),
              std::string::npos)
        << reg.output;
    // Which home (of several a user may have) the registration went to.
    const std::string where = "the Brisvel home " + home_.Path() + " (registry store " +
                              store_.FilePath(HKEY_CLASSES_ROOT) + ")\n";
    EXPECT_NE(reg.output.find("registered into " + where), std::string::npos) << reg.output;
    // The child process wrote this file and the test reads it directly, which checks the stored
    // form and not just what RegistryStore makes of it. The "@" stands for the unnamed value of
    // the key.
    std::string file = test::TempDir::ReadFile(store_.FilePath(HKEY_CLASSES_ROOT));
    EXPECT_NE(file.find("[HKEY_CLASSES_ROOT\\BrisvelTest.Conduit\\InprocServer32]\n@="
                        "\"" BRISVEL_TEST_CONDUIT_MODULE "\"\n"),
              std::string::npos)
        << file;

    // The name differs in case from the one registered, so this also covers the lookup in the
    // registry and in the module's own list of classes.
    ObjectPtr object = CreateObject("brisveltest.CONDUIT");
    auto conduit = std::dynamic_pointer_cast<ISyncNotify>(object);
    ASSERT_NE(conduit, nullptr);
    EXPECT_EQ(conduit->GetConduitInfo(ctCreatorID), "BTST");
    // The run raises the count shown in the application name. That gives this object a state of
    // its own, which the second object, still at 0 runs, must not share.
    conduit->BeginSynchronize(nullptr);
    EXPECT_EQ(conduit->GetConduitInfo(ctApplicationName), "Test conduit (runs: 1)");
    // Each creation makes a new object.
    auto second = std::dynamic_pointer_cast<ISyncNotify>(CreateObject("BrisvelTest.Conduit"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetConduitInfo(ctApplicationName), "Test conduit (runs: 0)");

    // A class registered for another module is left alone by -u.
    RegisterByHand("BrisvelTest.Failing", "/elsewhere/other.so");
    // The module offers both BrisvelTest.Conduit and BrisvelTest.Failing, but the second entry now
    // names another file. Removal therefore has to compare the registered path and not go by the
    // class name alone.
    ToolRun unreg = RunRegsvr({"-u", BRISVEL_TEST_CONDUIT_MODULE});
    ASSERT_EQ(unreg.status, 0) << unreg.output;
    EXPECT_NE(unreg.output.find("unregistered BrisvelTest.Conduit"), std::string::npos)
        << unreg.output;
    EXPECT_NE(unreg.output.find("left BrisvelTest.Failing alone"), std::string::npos)
        << unreg.output;
    EXPECT_NE(unreg.output.find("removed from " + where), std::string::npos) << unreg.output;
    // With the first removal done, no entry names this module any more, and the tool says so
    // together with the home it searched.
    ToolRun again = RunRegsvr({"-u", BRISVEL_TEST_CONDUIT_MODULE});
    EXPECT_NE(again.output.find(
                  "no classes are registered for " BRISVEL_TEST_CONDUIT_MODULE " in " + where),
              std::string::npos)
        << again.output;
    // The whole class key is gone, not just its InprocServer32 part, while the entry that names
    // the other module is still there.
    EXPECT_EQ(store_.OpenKey(HKEY_CLASSES_ROOT, "BrisvelTest.Conduit"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.OpenKey(HKEY_CLASSES_ROOT, "BrisvelTest.Failing\\InprocServer32"),
              ERROR_SUCCESS);
    // The module is still loaded in this process, yet the class cannot be created: a loaded module
    // does not stand in for a missing registration.
    EXPECT_NE(CreateError("BrisvelTest.Conduit").find("class not registered"), std::string::npos);
    // The objects made before stay usable: the module stays loaded.
    EXPECT_EQ(conduit->GetConduitInfo(ctVersion), "1.0");
}

TEST_F(CreateObjectTest, EveryCauseOfError429IsDescribed) {
    const std::string good = BRISVEL_TEST_CONDUIT_MODULE;
    RegisterByHand("Test.Missing", "/nonexistent/missing.so");
    RegisterByHand("Test.NoEntry", BRISVEL_TEST_NO_ENTRY_MODULE);
    RegisterByHand("Test.WrongVersion", BRISVEL_TEST_WRONG_VERSION_MODULE);
    // Both this class and the next lead to a module that loads well. The first is offered but
    // refuses to start, the second is not in the module's list, so the two failures after loading
    // are told apart.
    RegisterByHand("BrisvelTest.Failing", good);
    RegisterByHand("Test.NotOffered", good);
    // The key exists but its value is empty, which must be reported differently from a class that
    // has no key at all.
    RegisterByHand("Test.NoPath", "");
    // Here the class key itself has a value but no InprocServer32 below it, and that counts as not
    // registered.
    ASSERT_EQ(store_.SetText(HKEY_CLASSES_ROOT, "Test.NoServer", "", "x"), 0);
    // The expected text is a part of the description and not the whole, because the system loader
    // adds words of its own. The same class may therefore appear twice to check two parts.
    const struct {
        const char* className;
        std::string expected;
    } cases[] = {
        {"Test.Unknown",
         "class not registered (no built-in class and no "
         "HKEY_CLASSES_ROOT\\Test.Unknown\\InprocServer32 in the registry store)"},
        {"Test.NoServer", "class not registered"},
        {"", "class not registered (not a valid class name)"},
        {"Test.NotOffered\\InprocServer32", "class not registered (not a valid class name)"},
        {"Test.NoPath", "HKEY_CLASSES_ROOT\\Test.NoPath\\InprocServer32 names no module"},
        {"Test.Missing", "cannot load module /nonexistent/missing.so: "},
        {"Test.Missing", "missing.so: cannot open shared object file"},  // the path said once
        {"Test.NoEntry",
         "module " BRISVEL_TEST_NO_ENTRY_MODULE " has no entry point brisvel_module_entry"},
        {"Test.WrongVersion",
         "module " BRISVEL_TEST_WRONG_VERSION_MODULE
         " was built for module interface version 2; this program offers version 1"},
        {"BrisvelTest.Failing",
         "module " + good +
             " failed to create it: error 1001 (BrisvelTest.Failing) the test "
             "class refuses to start"},
        {"Test.NotOffered", "class not offered by module " + good +
                                " (it offers: BrisvelTest.Conduit, BrisvelTest.Failing)"},
    };
    for (const auto& c : cases) {
        std::string description = CreateError(c.className);
        // Searching backwards from position 0 can match at the start alone, so 0 means that the
        // description begins with this text. The name is quoted as the caller gave it, even when
        // it is empty or not valid.
        EXPECT_EQ(description.rfind("Cannot create \"" + std::string(c.className) + "\": ", 0), 0u)
            << description;
        EXPECT_NE(description.find(c.expected), std::string::npos) << description;
    }
}

TEST_F(CreateObjectTest, RegsvrUsageAndFailures) {
    ToolRun help = RunRegsvr({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: brisvel-regsvr [-u] MODULE\n", 0), 0u) << help.output;
    // Wrong usage ends with 64: no module, an unknown option or two modules. A module that was
    // named properly but cannot be used ends with 1, as the checks below show.
    EXPECT_EQ(RunRegsvr({}).status, 64);
    EXPECT_EQ(RunRegsvr({"-x", BRISVEL_TEST_CONDUIT_MODULE}).status, 64);
    EXPECT_EQ(RunRegsvr({"a.so", "b.so"}).status, 64);

    ToolRun wrong = RunRegsvr({BRISVEL_TEST_WRONG_VERSION_MODULE});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find(BRISVEL_TEST_WRONG_VERSION_MODULE
                                " was built for module interface version 2; "
                                "this program offers version 1"),
              std::string::npos)
        << wrong.output;
    ToolRun missing = RunRegsvr({home_ / "missing.so"});
    EXPECT_EQ(missing.status, 1);
    // The "/" binds more tightly than the "+", so the full path is joined first and then added to
    // the message.
    EXPECT_NE(missing.output.find("cannot load module " + home_ / "missing.so"), std::string::npos);
    // The module was refused for its version before any of its classes reached the store.
    EXPECT_EQ(store_.OpenKey(HKEY_CLASSES_ROOT, "BrisvelTest.WrongVersion"), ERROR_FILE_NOT_FOUND);

    // A module that is gone can still be unregistered by its path.
    RegisterByHand("Test.Gone", home_ / "missing.so");
    // The file does not exist, so the tool cannot ask it for its classes and has to find the
    // entries by the path they hold.
    ToolRun gone = RunRegsvr({"-u", home_ / "missing.so"});
    EXPECT_EQ(gone.status, 0) << gone.output;
    EXPECT_EQ(store_.OpenKey(HKEY_CLASSES_ROOT, "Test.Gone"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace brisvel::platform
