// The views over many files at once: which HWIDs turn up more than once and why, and which HWIDs each
// customer has had.
#include <algorithm>
#include <set>

#include "checked_file.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
  return lower;
}

// The PCs among one customer's files of one HWID: files are of one PC when they name the same
// computer, or carry the same Created line (one export sent twice).
std::size_t CountComputers(const std::vector<const Sighting*>& files) {
  std::vector<std::size_t> pcOf(files.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    pcOf[i] = count;
    for (std::size_t k = 0; k < i; ++k) {
      const bool sameComputer =
          !files[i]->computer.empty() && AsciiLower(files[i]->computer) == AsciiLower(files[k]->computer);
      const bool sameExport = !files[i]->created.empty() && files[i]->created == files[k]->created &&
                              CustomerKey(*files[i]) == CustomerKey(*files[k]);
      if (sameComputer || sameExport) {
        pcOf[i] = pcOf[k];
        break;
      }
    }
    if (pcOf[i] == count) ++count;
  }
  return count;
}

void AppendFileLine(std::string& out, const Sighting& s) {
  out += "  ";
  AppendShownText(out, s.path);
  if (!s.name.empty() || !s.email.empty()) {
    out += "  ";
    AppendShownText(out, s.name);
    out += " <";
    AppendShownText(out, s.email);
    out += ">";
  }
  if (!s.computer.empty()) {
    out += "  computer ";
    AppendShownText(out, s.computer);
  }
  if (!s.created.empty()) out += "  " + s.created;
  out += "\n";
}

Json FileJson(const Sighting& s) {
  return {{"path", s.path},
          {"name", s.name},
          {"email", s.email},
          {"product", s.product},
          {"created", s.created},
          {"computer", s.computer},
          {"kind", ReceivedKindName(s.kind)}};
}

}  // namespace

std::string CustomerKey(const Sighting& sighting) {
  if (!sighting.email.empty()) return "e-mail " + AsciiLower(sighting.email);
  if (!sighting.name.empty()) return "name " + AsciiLower(sighting.name);
  return {};
}

std::string DuplicatesReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output) {
  std::string report;
  std::size_t groups = 0;
  for (const auto& [hwid, files] : byHwid) {
    if (files.size() < 2) continue;
    ++groups;
    // A file without contact details (a report, a pasted HWID) belongs to whichever customer sent it.
    std::set<std::string> customers;
    for (const Sighting& s : files) {
      if (const std::string key = CustomerKey(s); !key.empty()) customers.insert(key);
    }
    std::vector<const Sighting*> pointers;
    for (const Sighting& s : files) pointers.push_back(&s);
    const std::size_t computers = CountComputers(pointers);
    std::string_view kind;
    std::string meaning;
    if (customers.size() > 1) {
      kind = "customers";
      meaning = std::to_string(customers.size()) +
                " customers: one machine shared, or a disk image or virtual machine copied between them";
    } else if (computers > 1) {
      kind = "computers";
      meaning = std::to_string(computers) +
                " computers of one customer: a disk image cloned without generalising it; each clone needs "
                "its own identity (sysprep /generalize before cloning), then a new export";
    } else {
      kind = "resent";
      meaning = "one computer, sent " + std::to_string(files.size()) + " times";
    }
    if (output == GroupOutput::kJson) {
      Json list = Json::array();
      for (const Sighting& s : files) list.push_back(FileJson(s));
      report += DumpedJson(Json{{"hwid", hwid},
                                {"customers", customers.size()},
                                {"files", list},
                                {"case", kind},
                                {"computers", computers}}) +
                "\n";
    } else {
      report.append(hwid).append(": ").append(std::to_string(files.size())).append(" files, ").append(meaning);
      report += "\n";
      for (const Sighting& s : files) AppendFileLine(report, s);
    }
  }
  if (groups == 0 && output == GroupOutput::kText) report = "no HWID appears in more than one file\n";
  return report;
}

std::string CustomersReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output) {
  // Customer key -> their files, each with its HWID.
  std::map<std::string, std::vector<std::pair<const std::string*, const Sighting*>>> byCustomer;
  for (const auto& [hwid, files] : byHwid) {
    for (const Sighting& s : files) byCustomer[CustomerKey(s)].emplace_back(&hwid, &s);
  }
  std::string report;
  for (auto& [key, files] : byCustomer) {
    // Oldest first; files without a Created line (reports, pasted HWIDs) after those with one.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      const std::string& x = a.second->created;
      const std::string& y = b.second->created;
      return !x.empty() && (y.empty() || x < y);
    });
    std::vector<std::string> names;
    std::string email;
    std::vector<const std::string*> hwids;
    for (const auto& [fileHwid, s] : files) {
      if (!s->name.empty() && std::find(names.begin(), names.end(), s->name) == names.end()) names.push_back(s->name);
      if (email.empty()) email = s->email;
      const std::string& hwid = *fileHwid;
      if (std::none_of(hwids.begin(), hwids.end(), [&hwid](const std::string* h) { return *h == hwid; })) {
        hwids.push_back(fileHwid);
      }
    }
    if (output == GroupOutput::kJson) {
      Json list = Json::array();
      for (const std::string* hwid : hwids) {
        Json hwidFiles = Json::array();
        for (const auto& [h, s] : files) {
          if (*h == *hwid) hwidFiles.push_back(FileJson(*s));
        }
        list.push_back({{"hwid", *hwid}, {"files", hwidFiles}});
      }
      report += DumpedJson(Json{{"email", email}, {"names", names}, {"hwids", list}}) + "\n";
      continue;
    }
    if (key.empty()) {
      report += "without a name or e-mail address";
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        report += i == 0 ? "" : " / ";
        AppendShownText(report, names[i]);
      }
      report += names.empty() ? "<" : " <";
      AppendShownText(report, email);
      report += ">";
    }
    report += ": " + std::to_string(hwids.size()) + (hwids.size() == 1 ? " HWID" : " HWIDs") + "\n";
    for (const std::string* hwid : hwids) {
      report += "  " + *hwid + "\n";
      for (const auto& [h, s] : files) {
        if (*h == *hwid) {
          report += "  ";
          AppendFileLine(report, *s);
        }
      }
    }
  }
  return report;
}
