// A dump as a normal user: from a dumper that the system mounted, and from a simulator that the
// user mounts through fusermount3. When the tests run as root, the dump runs as nobody.
#include "dump_fixture.h"

#include "sim/demo/demo_cart.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int rom_size = 131072;

struct Outcome {
    int status = -1;
    std::string output;
};

// The user the dump runs as: nobody when the tests run as root, else the one who runs them.
class NormalUser : public DumpTest {
  protected:
    void SetUp() override {
        DumpTest::SetUp();
        if (IsSkipped())
            return;
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody)
                GTEST_SKIP() << "there is no user nobody to run the dump as";
            if (std::system("command -v setpriv >/dev/null") != 0)
                GTEST_SKIP() << "setpriv (util-linux) is not there to run the dump as nobody";
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            prefix = "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
                     " --clear-groups ";
        } else {
            uid = geteuid();
            gid = getegid();
        }
        ASSERT_EQ(chown(folder.path().toLocal8Bit().constData(), uid, gid), 0);
        ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 0755), 0);
    }

    // Runs dump_once with `arguments` as the normal user.
    Outcome dump(const std::string &arguments) const {
        const std::string command = prefix + DUMP_ONCE_PATH + " --size " +
                                    std::to_string(rom_size) + " --script " +
                                    mapper_script("normal.nut").toStdString() + " " + arguments +
                                    " " + target().toStdString() + " 2>&1";
        Outcome outcome;
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return outcome;
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            outcome.output += line;
        const int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    uid_t owner_of_target() const {
        struct stat info {};
        stat(target().toLocal8Bit().constData(), &info);
        return info.st_uid;
    }

    static std::vector<uint8_t> demo_rom() {
        sim::DemoCartOptions cart;
        cart.size = rom_size;
        return sim::make_demo_cart(cart);
    }

    uid_t uid = 0;
    gid_t gid = 0;
    std::string prefix;
};

TEST_F(NormalUser, DumpsFromADumperThatTheSystemMounted) {
    sim::ModelConfig config;
    config.rom = demo_rom();
    sim::MountSetup setup;
    setup.allow_other = geteuid() == 0;
    const std::string mount_point = mount(config, setup).mount_point();

    const Outcome outcome = dump("--mount " + mount_point);

    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // The dump report that follows is the report's own business.
    EXPECT_EQ(outcome.output.rfind("Start dump rom...\nDump rom finish.\n--Dump report--\n", 0), 0u)
        << outcome.output;
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
    EXPECT_EQ(owner_of_target(), uid);
}

TEST_F(NormalUser, MountsTheSimulatorItselfThroughFusermount) {
    if (geteuid() == 0) {
        const std::string can_open = prefix + "sh -c 'test -r /dev/fuse && test -w /dev/fuse'";
        if (std::system(can_open.c_str()) != 0)
            GTEST_SKIP() << "a normal user cannot open /dev/fuse on this machine (it needs "
                            "read and write permission for them, as Debian gives by default)";
    }

    const Outcome outcome = dump("--simulate");

    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(read_file(target()) == bytes_of(demo_rom()));
    EXPECT_EQ(owner_of_target(), uid);
}

} // namespace
