// Each export format on a general-journal report of many rows, against
// writing the same number of bytes with plain buffered writes, and the peak
// memory the export adds to what the report itself holds. "walk" is the
// floor every export stands on: the report read field by field as text.
//
//   bench_export [--only csv|html|ods|xls] [rows...]   (default 10000 100000 1000000)
//
// Files go to a fresh folder under /tmp, removed afterwards. The "bytes" of
// the OpenDocument export are those it writes: the filled content.xml in its
// work folder, then the archive.
#include "benchutil.h"
#include "rapcontrol.h"
#include "unibufdataset.h"
#include "unixmlzip2.h"

#include <zip.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tavrel;
namespace fs = std::filesystem;

namespace {




std::unique_ptr<Txbufdataset> JournalReport(int rows) {
    auto ds = std::make_unique<Txbufdataset>();
    ds->FieldDefs.Add("jgdate", ftDate);
    ds->FieldDefs.Add("jgtype", ftString, 4);
    ds->FieldDefs.Add("jgnum", ftInteger);
    ds->FieldDefs.Add("nom", ftString, 80);
    ds->FieldDefs.Add("code", ftString, 20);
    ds->FieldDefs.Add("debit", ftFloat);
    ds->FieldDefs.Add("credit", ftFloat);
    ds->CreateDataset();
    ds->Open();
    const TDateTime start = EncodeDate(2020, 1, 1);
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        ds->Fields[0].SetAsDateTime(start + i / 400);
        ds->Fields[1].SetAsString(std::to_string(1 + i % 4));
        ds->Fields[2].SetAsInteger(1 + i / 3);
        ds->Fields[3].SetAsString(i % 3 == 0
                                      ? "Sales of the day & returns <net> " + std::to_string(i)
                                      : "Account " + std::to_string(10000 + i % 200));
        ds->Fields[4].SetAsString(std::to_string(10000 + (i * 37) % 200 * 100));
        if (i % 2 == 0)
            ds->Fields[5].SetAsFloat((i % 100000) * 12.34 + 0.5);
        else
            ds->Fields[6].SetAsFloat((i % 7777) * 3.21);
        ds->Post();
    }
    return ds;
}

// Plain buffered writes of `bytes` bytes, taken from a sample of the export
// repeated, into a file that is removed afterwards.
double PlainWrite(const std::string& path, const std::string& sample, uint64_t bytes) {
    const auto t = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    for (uint64_t done = 0; done < bytes;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sample.size(), bytes - done));
        std::fwrite(sample.data(), 1, n, f);
        done += n;
    }
    std::fclose(f);
    const double s = Seconds(t);
    fs::remove(path);
    return s;
}

uint64_t ContentXmlSize(const std::string& archive) {
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!za) return 0;
    zip_stat_t st;
    const uint64_t size = zip_stat(za, "content.xml", 0, &st) == 0 ? st.size : 0;
    zip_discard(za);
    return size;
}

// The floor of every export: walking the report and reading each exported
// field as its text, into nothing.
double Walk(TDataSet& report, uint64_t& check) {
    const auto t = Clock::now();
    for (report.First(); !report.Eof(); report.Next())
        for (int i = 0; i < 7; ++i)
            check += report.Fields[i].AsString().size();
    return Seconds(t);
}

std::string Sample(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string s(1 << 20, '\0');
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<size_t>(in.gcount()));
    return s.empty() ? std::string(4096, 'x') : s;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            sizes.push_back(CountArgument(argc, argv, i, 0, 1, "bench_export [--only csv|html|ods|xls] [rows...]"));
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};

    // The desktop opener is a no-op stand-in for the run.
    const fs::path work =
        fs::temp_directory_path() / ("bench-export-" + std::to_string(::getpid()));
    fs::create_directories(work / "bin");
    {
        std::ofstream opener(work / "bin" / "xdg-open");
        opener << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(work / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", (work / "bin").c_str(), 1);

    auto control = CreateRapControl(false);
    control->Append();
    control->FieldByName("cienom").SetAsString("Bench Trading & Co");
    control->FieldByName("datrapdeb").SetAsString("2020-01-01");
    control->FieldByName("datrapfin").SetAsString("2025-12-31");
    control->FieldByName("separator").SetAsString(",");
    control->FieldByName("decimal").SetAsString(".");
    control->Post();
    const std::vector<std::string> titles = {"Date", "Ty",    "No",    "Name/Explanation",
                                             "Code", "Debit", "Credit"};

    std::printf("%-6s %9s %12s %12s %10s %10s %7s %10s\n", "format", "rows", "written", "file",
                "export s", "plain s", "ratio", "peak +MB");
    for (int rows : sizes) {
        auto report = JournalReport(rows);
        uint64_t check = 0;
        const double walk = Walk(*report, check);
        std::printf("%-6s %9d %12llu %12s %10.2f\n", "walk", rows,
                    static_cast<unsigned long long>(check), "", walk);
        const char* names[] = {"csv", "html", "ods", "xls"};
        for (int format = 0; format < 4; ++format) {
            if (!only.empty() && only != names[format]) continue;
            const fs::path folder = work / "tmpVur7";
            fs::remove_all(folder);
            fs::create_directories(folder);
            Tdmdir dir;
            ResetPeak();
            const long before = StatusKb("VmRSS");
            const auto t = Clock::now();
            switch (format) {
            case 0:
                TxmlZip::csvReport(folder, "General Journal(GJ)", *control, *report, 0, 6, true,
                                   titles);
                break;
            case 1:
                TxmlZip::htmlReport(folder, "General Journal(GJ)", *control, *report, 0, 6, true,
                                    titles);
                break;
            case 2:
                TxmlZip::odsReport(dir, folder, "jougengab.zip", "General Journal(GJ)", *control,
                                   *report, true, 6, titles);
                break;
            case 3:
                TxmlZip::xlsReport(dir, folder, "jougengab.xml", "General Journal(GJ)", *control,
                                   *report, true, 6, titles);
                break;
            }
            const double seconds = Seconds(t);
            const long peak = StatusKb("VmHWM");
            const std::string file = (folder / (std::string("vur71.") + names[format])).string();
            const uint64_t fileBytes = fs::exists(file) ? fs::file_size(file) : 0;
            uint64_t bytes = fileBytes;
            std::string sample = Sample(file);
            if (format == 2) {
                // The archive's bytes are no sample of the content.xml it wrote first.
                bytes += ContentXmlSize(file);
                TxmlZip::UnZipOds(file, (folder / "unpacked").string());
                sample = Sample((folder / "unpacked" / "content.xml").string());
                fs::remove_all(folder / "unpacked");
            }
            const double plain = PlainWrite((folder / "plain.out").string(), sample, bytes);
            std::printf("%-6s %9d %12llu %12llu %10.2f %10.2f %7.2f %10.1f\n", names[format], rows,
                        static_cast<unsigned long long>(bytes),
                        static_cast<unsigned long long>(fileBytes), seconds, plain, seconds / plain,
                        (peak - before) / 1024.0);
            std::fflush(stdout);
            fs::remove_all(folder);
        }
    }
    fs::remove_all(work);
    return 0;
}
