#include "mapper_script_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Where the script is put in a tree that looks like an installation: the program in usr/bin/.
enum class ScriptIn { nowhere, besideProgram, installedData, both };

struct LookupCase {
    const char *name;
    ScriptIn scriptIn;
    bool foundBesideProgram; // otherwise in the installed data folder
};

void PrintTo(const LookupCase &c, std::ostream *os) {
    *os << c.name;
}

class MapperScriptPath : public ::testing::TestWithParam<LookupCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        programDir = root.path() + "/usr/bin";
        besideProgram = programDir + "/mapper/ssf2.nut";
        installedData = root.path() + "/usr/share/zu-dezedu/mapper/ssf2.nut";
    }

    static void put(const QString &path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root;
    QString programDir;
    QString besideProgram;
    QString installedData;
};

TEST_P(MapperScriptPath, PrefersTheFolderBesideTheProgram) {
    const LookupCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(programDir));
    if (c.scriptIn == ScriptIn::besideProgram || c.scriptIn == ScriptIn::both)
        put(besideProgram);
    if (c.scriptIn == ScriptIn::installedData || c.scriptIn == ScriptIn::both)
        put(installedData);

    EXPECT_EQ(mapper_script_path(programDir, "/mapper/ssf2.nut"),
              c.foundBesideProgram ? besideProgram : installedData);
}

// With no script anywhere the path beside the program comes back unchanged, for the message
// that names the missing file.
INSTANTIATE_TEST_SUITE_P(Layouts, MapperScriptPath,
                         ::testing::Values(LookupCase{"nowhere", ScriptIn::nowhere, true},
                                           LookupCase{"beside", ScriptIn::besideProgram, true},
                                           LookupCase{"installed", ScriptIn::installedData, false},
                                           LookupCase{"both", ScriptIn::both, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
