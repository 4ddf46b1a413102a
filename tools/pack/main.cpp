// oru-pack: writes, lists and extracts package files (".dat").
#include "base/AtomicFile.h"
#include "media/ZPackage.h"
#include "protocol/Cp1252.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace oru;
namespace fs = std::filesystem;

namespace {

const char* const Usage = "usage: oru-pack create OUT.dat [--cipher] [--skin] [--file-key K] FILE... | "
                          "oru-pack list PKG [--skin] | oru-pack extract PKG NAME [--skin] [-o FILE]";

// What Positional holds depends on the command: the target and then the files for create, the
// package for list, the package and an entry name for extract.
struct TArguments {
    std::vector<std::string> Positional;
    bool Cipher = false;
    bool Skin = false;
    // Kept beside the key so that list and extract can refuse the option whatever its value.
    bool HasFileKey = false;
    int64_t FileKey = -1;
    std::string Output;
};

// Hexadecimal is read as unsigned, so all 64 bits can be written out: 0xFFFFFFFFFFFFFFFE becomes
// -2. Decimal is read as signed.
int64_t ParseFileKey(const std::string& text)
{
    size_t used = 0;
    int64_t key = 0;
    try {
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
            key = static_cast<int64_t>(std::stoull(text, &used, 16));
        else
            key = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        // Marks text without digits and values out of range alike, so the test below refuses both.
        // It also catches trailing characters: "12ab" uses two of four.
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::runtime_error(
            "--file-key needs a 64-bit integer, decimal or 0x-hexadecimal: \"" + text + "\"");
    // Tested on the result, so sixteen hexadecimal Fs are refused as well.
    if (key == -1)
        throw std::runtime_error("--file-key -1 is reserved (a reader would replace it with a random key)");
    return key;
}

// Starts at 2 because argv[1] is the command. Options and names may be mixed in any order.
TArguments Parse(int argc, char** argv)
{
    TArguments args;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps the loop's own index past the value. The value is taken as it stands, so a
        // negative key such as -5 is not mistaken for an option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        // Everything after this is a name, which lets files that begin with a dash be given. A
        // single dash is a name in any case.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--cipher") {
            args.Cipher = true;
        } else if (options && arg == "--skin") {
            args.Skin = true;
        } else if (options && arg == "--file-key") {
            args.FileKey = ParseFileKey(value());
            args.HasFileKey = true;
        } else if (options && arg == "-o") {
            args.Output = value();
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            throw std::runtime_error("unknown option " + arg);
        } else {
            args.Positional.push_back(arg);
        }
    }
    return args;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read \"" + path + "\": " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal; only this flag tells a read that broke off from a
    // complete one.
    if (in.bad())
        throw std::runtime_error("cannot read \"" + path + "\"");
    return bytes;
}

int Create(const TArguments& args)
{
    if (args.Positional.size() < 2)
        throw std::runtime_error("create needs OUT.dat and at least one FILE");
    const std::string out = args.Positional[0];
    TZPackageWriter writer;
    std::set<std::string> names;
    for (size_t i = 1; i < args.Positional.size(); ++i) {
        const std::string& path = args.Positional[i];
        // The directory part is not stored, so a/x.png and b/x.png clash. Names are compared in
        // their lookup form, the one PackageLookupName returns.
        const std::string name = fs::path(path).filename().string();
        if (!names.insert(PackageLookupName(name)).second)
            throw std::runtime_error(
                "two files are named \"" + name + "\"; the second could never be extracted");
        // Every input is read before the target is touched, so an unreadable file changes nothing
        // on disk.
        writer.Add(name, ReadFile(path));
    }
    // Written to a file of its own beside the target and renamed, so a failed run leaves no half-written
    // package, and neither a user's file nor a second run on the same target is ever overwritten. The
    // package keeps the rights of the one it replaces; a new one gets those the umask leaves.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the two calls above. With a mask of 022 a
    // new package gets 0666 & ~022 = 0644.
    const TAtomicWrite written = AtomicWriteFile(out,
        [&](const std::string& temporary) {
            writer.Save(temporary, args.Cipher, args.Skin ? SkinPackageKey : 0, args.FileKey);
        },
        { .NewFile = static_cast<mode_t>(0666 & ~mask) });
    // Reported apart from other failures because the cause lies in the directory and not in the
    // target itself.
    if (written.NoTemporary)
        throw std::runtime_error(
            "cannot create a temporary file beside \"" + out + "\": " + std::strerror(written.Error));
    if (!written)
        throw std::runtime_error("cannot write \"" + out + "\": " + std::strerror(written.Error));
    return 0;
}

// Callers must have checked that a package was named. The key is set before Load, which reads the
// package with it.
TZPackage Open(const TArguments& args)
{
    TZPackage package;
    package.SetPackageKey(args.Skin ? SkinPackageKey : 0);
    package.Load(args.Positional[0], true);
    return package;
}

int List(const TArguments& args)
{
    if (args.Positional.size() != 1)
        throw std::runtime_error("list needs exactly one PKG");
    const TZPackage package = Open(args);
    for (int i = 0; i < package.EntryCount(); ++i)
        std::cout << Trim(package.EntryName(i)) << '\n';
    return 0;
}

int Extract(const TArguments& args)
{
    if (args.Positional.size() != 2)
        throw std::runtime_error("extract needs PKG and NAME");
    const TZPackage package = Open(args);
    std::vector<uint8_t> bytes;
    // Done before any output is opened, so a wrong name leaves an existing output file as it was.
    if (!package.Extract(args.Positional[1], bytes))
        throw std::runtime_error("no entry \"" + args.Positional[1] + "\" in \"" + args.Positional[0] + "\"");
    if (args.Output.empty()) {
        // Buffered bytes may fail only when flushed, for example on a full disk, so both the count
        // and the flush are tested.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 0;
    }
    std::ofstream out(args.Output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the test has to come after it to see a failure
    // there.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write \"" + args.Output + "\"");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::cout << Usage << '\n';
        return 0;
    }
    try {
        const TArguments args = Parse(argc, argv);
        if (command == "create")
            return Create(args);
        // Refused instead of ignored, so nobody believes a key given here had an effect.
        if ((command == "list" || command == "extract") && (args.Cipher || args.HasFileKey))
            throw std::runtime_error(
                command + " takes no --cipher or --file-key (the package says whether it is ciphered)");
        if (command == "list")
            return List(args);
        if (command == "extract")
            return Extract(args);
        // Reached with an unknown command or none at all; Parse has run by then, so a bad option
        // is reported first.
        throw std::runtime_error(Usage);
    } catch (const std::exception& e) {
        std::cerr << "oru-pack: " << e.what() << '\n';
        return 1;
    }
}
