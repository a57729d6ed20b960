// Packs an OpenDocument template from its parts, at build time:
//   packods ARCHIVE STAGE FOLDER...
// Every file below the folders is a part, taken from the first folder that
// holds it; "NAME.base64" is the part NAME kept as text. The parts are
// gathered in STAGE and packed with "mimetype" first and stored, the others
// after it in name order.
#include "zipfile.h"

#include "sysutils.h"

#include <QByteArray>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using namespace tavrel;

namespace {

const std::string kBase64 = ".base64";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInOutError("Cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw EInOutError("Cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: packods ARCHIVE STAGE FOLDER...\n";
        return 2;
    }
    try {
        const fs::path stage = argv[2];
        fs::remove_all(stage);
        std::map<std::string, fs::path> parts; // entry name -> source file
        for (int i = 3; i < argc; ++i) {
            const fs::path folder = argv[i];
            for (const auto& item : fs::recursive_directory_iterator(folder)) {
                if (!item.is_regular_file()) continue;
                std::string name = item.path().lexically_relative(folder).generic_string();
                if (EndsWith(name, kBase64)) name.resize(name.size() - kBase64.size());
                parts.emplace(name, item.path()); // the first folder wins
            }
        }
        if (!parts.count("mimetype")) throw EInOutError("No mimetype part");
        std::vector<TZipEntry> entries;
        for (const auto& [name, source] : parts) {
            std::string bytes = ReadAll(source);
            if (EndsWith(source.string(), kBase64))
                bytes = QByteArray::fromBase64(QByteArray::fromStdString(bytes)).toStdString();
            // The media type exactly, without the line end an editor may add.
            if (name == "mimetype")
                while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
                    bytes.pop_back();
            WriteAll(stage / name, bytes);
            TZipEntry entry{name, (stage / name).string(),
                            name == "mimetype" ? TZipMethod::Stored : TZipMethod::Best};
            if (name == "mimetype")
                entries.insert(entries.begin(), entry);
            else
                entries.push_back(entry);
        }
        ZipWriteEntries(argv[1], entries);
    } catch (const std::exception& e) {
        std::cerr << "packods: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
