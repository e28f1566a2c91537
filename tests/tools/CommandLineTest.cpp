// vrex as users run it, against the sample plant: what each command prints,
// what it sends, its exit status and the files it leaves, one case per
// behaviour.

#include <gmock/gmock.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "VersionDTO.pb.h"
#include "WavFileQuery.pb.h"
#include "vrex/Client.h"
#include "VrexHarness.h"
#include "vrex/MessageJson.h"
#include "vrex/RequestCatalog.h"

namespace vrex::cli {
namespace {

namespace dc = ::Korvan::KQ::DataContracts;
using testing::Answer;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PlantServerTest;
using testing::VrexRun;

using SetUp = std::function<void(PlantServerTest&)>;
using Check = std::function<void(const VrexRun&, const PlantServerTest&)>;

struct Case {
  std::string name;
  std::string arguments;  ///< split at "|"; "{url}" is the server ("{https-url}" as if it spoke
                          ///< https), "{dir}" a scratch directory
  int exitCode = 0;
  std::string out = "";  ///< parts of standard output, split at "|"; "!part": not in it
  std::string err = "";  ///< parts of standard error, the same way
  SetUp setUp = nullptr;
  Check check = nullptr;
};

void PrintTo(const Case& testCase, std::ostream* os) { *os << testCase.name; }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, '|');) parts.push_back(part);
  return parts;
}

void ExpectParts(const std::string& text, const std::string& parts) {
  for (const std::string& part : Split(parts)) {
    const bool absent = part[0] == '!';
    EXPECT_EQ(text.find(part.substr(absent)) == std::string::npos, absent)
        << part << " in " << text;
  }
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::string kLineA = "{url}|--factory=Plant-North|--line=Line-A";
const std::string kSecret = "s3cret-gateway-token";
const std::string kSpectrum = "|--clavis=Idle/FFT/Mic-1/Gearbox/Spectrum/MIC-4189-A";

SetUp Serve(const std::string& type, int status, const std::string& body = "") {
  return [=](PlantServerTest& test) { test.server.SetAnswer(type, Answer(status, body)); };
}

// An answer to `type` written as JSON of `messageType`.
SetUp Serve(const std::string& type, const std::string& messageType, const std::string& json) {
  return [=](PlantServerTest& test) {
    const auto message = MessageFromJson(messageType, json);
    ASSERT_TRUE(message.Ok()) << message.GetStatus().Message();
    test.server.SetAnswerMessage(type, *message.Value());
  };
}

SetUp Environment(const char* token) {
  return [token](PlantServerTest&) { setenv("VREX_TOKEN", token, 1); };
}

Check NothingSent() {
  return [](const VrexRun&, const PlantServerTest& test) {
    unsetenv("VREX_TOKEN");
    EXPECT_TRUE(test.server.Journal().empty());
  };
}

SetUp Fifo(std::string name) {
  return [name](PlantServerTest& test) { mkfifo((test.scratch.Path() / name).c_str(), 0600); };
}

Check OutMatches(std::string pattern) {
  return [pattern](const VrexRun& run, const PlantServerTest&) {
    EXPECT_THAT(run.out, ::testing::ContainsRegex(pattern));
  };
}

Check SentToken(std::string token) {
  return [token](const VrexRun&, const PlantServerTest& test) {
    unsetenv("VREX_TOKEN");
    const auto received = test.Received("ApiVersionQuery");
    ASSERT_FALSE(received.empty());
    const std::string* sent = received.back().FindHeader("GatewayApiAuthentication");
    EXPECT_EQ(sent != nullptr ? *sent : "(none)", token);
  };
}

// The last request of `type`, as JSON without spaces, holds `parts`.
Check Sent(std::string type, std::string parts) {
  return [=](const VrexRun&, const PlantServerTest& test) {
    const auto received = test.Received(type);
    auto request = MessageFromJson(type, "{}");
    ASSERT_TRUE(!received.empty() && request.Value()->ParseFromString(received.back().body));
    ExpectParts(MessageToJson(*request.Value(), {false}).Value(), parts);
  };
}

const std::string kSampleLog = R"({"Factory": "Plant-North", "Line": "Line-A", "LogEntries": [{
    "Level": "Warning", "SourceContext": "ArchiveWriter", "Message": "Disk \"D\" almost full, 95%",
    "Exception": "IOException: no space", "Timestamp": {"value": "1710223091", "scale": "SECONDS", "kind": "UTC"}}],
    "LastModified": {"value": "1710223091", "scale": "SECONDS", "kind": "UTC"}})";

const std::vector<Case> kCases = {
    {"VersionNotAccepted", "version|{url}", 7, "5.0.0: NOT accepted", "",
     Serve("ApiVersionQuery", "VersionDTO", R"({"Major": 5})")},
    {"VersionAsJson", "version|{url}|--json", 0, "\"Patch\": 1"},
    {"TopologyTree", "topology|{url}", 0,
     "\u251c\u2500\u2500 Plant-North\n|Line-A  (Europe/Berlin, UTC+01:00)|Line-C  "
     "(America/Chicago, "
     "UTC-06:00; benches Etc/UTC|\u2502   \u2502   \u2514\u2500\u2500 Bench-3\n"},
    {"TestsInTheLinesZone", "tests|" + kLineA, 0,
     "TIME (Europe/Berlin)|1001  2024-03-12T06:58:11+01:00  SN-24-0003141|NOK", "!note"},
    {"TestsContradictingTheFiltersNoted",
     "tests|" + kLineA + "|--last=3|--bench=Bench-1|--serial=SN-24-0003142", 0, "",
     "note: asked for the last 3, got 4\n|asked for bench Bench-1, got test 1003 of bench Bench-2|"
     "asked for serial SN-24-0003142, got test 1001 of serial SN-24-0003141"},
    {"TestsOutsideTheWindowNoted",
     "measurements|" + kLineA + "|--from=2024-03-12T07:00|--until=2024-03-12T07:02", 0, "",
     "asked for tests from 2024-03-12T07:00:00+01:00 until 2024-03-12T07:02:00+01:00, got test "
     "1001 of 2024-03-12T06:58:11+01:00\n"},
    {"TestsOnTheWindowsEdgesNotNoted",
     "tests|" + kLineA + "|--from=2024-03-12T06:58:11|--until=2024-03-12T07:05:02", 0, "", "!note"},
    {"TestsOfOtherIdentifiersNoted", "measurements|" + kLineA + "|--id=1001|--id=1003", 0, "",
     "note: asked for tests 1001, 1003, got test 1002\n"},
    {"TestsAsJsonWithIsoTimes", "tests|" + kLineA + "|--json", 0,
     "\"value\": \"1710223091\",|   },\n   \"MeasurementTimeIso\": \"2024-03-12T05:58:11Z\",\n"},
    {"TestsOfALineWithoutZoneInUtc", "tests|" + kLineA, 0, "TIME (UTC)|2024-03-12T05:58:11Z", "",
     Serve("SimpleTopologyQuery", "SimpleTopologyContainer",
           R"({"Values": [{"Name": "Plant-North", "Lines": [{"Name": "Line-A"}]}]})")},
    {"TestsOfAnUnknownLineNoted", "tests|{url}|--factory=Plant-North|--line=Line-Z", 0,
     "2024-03-12T05:58:11Z", "no line \"Line-Z\" in factory \"Plant-North\""},
    {"TestsSendTheLineAndFilters",
     "tests|" + kLineA + "|--last=5|--bench=Bench-3|--bench=Bench-1|--serial=SN-1", 0, "", "",
     nullptr,
     Sent("GeneralInformationQuery", R"("Factory":"Plant-North","Line":"Line-A"|"TopN":5|)"
                                     R"(["Bench-3","Bench-1"]|["SN-1"]|!"Time")")},
    {"TestsWindowReadInTheLinesZone",
     "tests|" + kLineA + "|--from=2024-03-12T08:00|--until=2024-07-01T08:00:00Z", 0, "", "",
     nullptr,  // 07:00 UTC on 2024-03-12 and 08:00 UTC on 2024-07-01 in hours since 1970
     Sent("GeneralInformationQuery", R"("From":{"value":"475063","scale":"HOURS","kind":"UTC"}|)"
                                     R"("Until":{"value":"477728","scale":"HOURS","kind":"UTC"}|)"
                                     R"(!"LastN")")},
    {"TestsSinceATimeUntilNow", "tests|" + kLineA + "|--since=2h", 0, "", "", nullptr,
     Sent("GeneralInformationQuery", R"("Time":{"From":{"value":|"Until":{"value":|!"LastN")")},
    {"TestsById", "tests|" + kLineA + "|--id=1002", 0, "1002  ", "", nullptr,
     Sent("GeneralInformationByIdQuery", R"("Identifier":[1002])")},
    {"TestsAsCsv", "tests|" + kLineA + "|--csv", 0,
     "id,time,serial,type,bench,result,test_kind,ordinal,last\r\n1001,2024-03-12T06:58:11+01:00,"
     "SN-24-0003141,GX-200-4M,Bench-1,OK,End-of-line test,1,true\r\n|,NOK,End-of-line "
     "test,1,false\r\n"},
    {"TestsWindowBackwards", "tests|" + kLineA + "|--from=2024-03-12|--until=2024-03-11", 2, "",
     "--until lies before --from"},
    {"TestsAfterASilentTopologyShareItsTimeOut",
     "tests|" + kLineA + "|--since=2h|--timeout=0.5|--retries=0|-v", 9, "",
     "* waiting for the line's topology (SimpleTopologyQuery|waiting for the line's "
     "topology (SimpleTopologyQuery, for its time zone) took all of --timeout (0.5 s), none was "
     "left for GeneralInformationQuery",
     [](PlantServerTest& test) {
       stub::CannedAnswer silent;
       silent.delay = std::chrono::seconds(30);
       silent.delivery = stub::Delivery::CloseWithoutAnswer;
       test.server.SetAnswer("SimpleTopologyQuery", silent);
     },
     [](const VrexRun&, const PlantServerTest& test) {
       EXPECT_TRUE(test.Received("GeneralInformationQuery").empty());
     }},
    {"TestsWithoutLine", "tests|{url}|--factory=F", 2, "", "--line is required", nullptr,
     NothingSent()},
    {"TestsCsvOrJson", "tests|" + kLineA + "|--csv|--json", 2, "", "excludes"},
    {"MeasurementsWithUnitsAndSummaries", "measurements|" + kLineA, 0,
     "Test 1002  2024-03-12T07:01:47+01:00  SN-24-0003142|72.4 dB re 2e-05 Pa at 1500 rpm|8 "
     "points, x 0..1750 Hz|3 vectors of 4 points|invalid: Sensor overload at 3800 rpm|Gearbox "
     "noise above limit"},
    {"MeasurementsOfOneQuantity", "measurements|" + kLineA + kSpectrum, 0, "", "", nullptr,
     Sent("MeasurementQuery",
          R"("Items":[{"Mode":"Idle","Instrument":"FFT","Channel":"Mic-1",)"
          R"("Location":"Gearbox","InstrumentParameter":"Spectrum","Sensor":"MIC-4189-A"}]})")},
    {"MeasurementsOfAnIncompleteQuantity", "measurements|" + kLineA + "|--clavis=Run-Up/Level", 2,
     "", "has 2 parts", nullptr, NothingSent()},
    {"MeasurementsById", "measurements|" + kLineA + "|--id=1002|--id=1004" + kSpectrum, 0,
     "Test 1004", "", nullptr, Sent("MeasurementByIdQuery", R"("Identifier":[1002,1004])")},
    {"MeasurementsAsCsvOneRowPerPoint", "measurements|" + kLineA + "|--csv", 0,
     "test_id,serial,result,quantity,kind,x,x_unit,z,z_unit,y,y_unit,limit,note\r\n"
     "|1002,SN-24-0003142,NOK,Run-Up/Level/Mic-1/Gearbox/RMS/MIC-4189-A,Scalar,1500,rpm,,,81.3,dB "
     "re 2e-05 Pa,78,\r\n|Spectrum/MIC-4189-A,Vector,250,Hz,,,64.7,dB re 2e-05 Pa,62,\r\n"
     "|1001,SN-24-0003141,OK,Run-Up/Tracker/Acc-1/Housing/Order 2 "
     "level/ACC-356A,ScalarTrack,3800,rpm,,,0.29,m/s^2,0.5,\r\n|VectorTrack,500,Hz,3000,rpm,0.27,m/"
     "s^2,0.3,\r\n|Order map/MIC-4189-A,Matrix,4,order,3000,rpm,50.3,dB re 2e-05 "
     "Pa,70,\r\n|ACC-356B,Invalid,,,,,,,,invalid: Sensor overload at 3800 rpm\r\n"},
    {"LogEntriesAndTheirQuery", "log|" + kLineA + "|--level=Warning|--source=ArchiveWriter", 0,
     "Log of Plant-North / Line-A, last changed 2024-03-12T06:58:11+01:00\n"
     "|2024-03-12T06:58:11+01:00  Warning  ArchiveWriter|exception: IOException: no space",
     "", Serve("LogEntryQuery", "LogEntryContainer", kSampleLog),
     Sent("LogEntryQuery", R"("Level":"Warning"|"SourceContext":"ArchiveWriter"|!"TestBench"|)"
                           R"(!"FromTime")")},
    {"LogAsCsvQuoted", "log|" + kLineA + "|--csv", 0,
     "time,level,source,event,message,exception\r\n2024-03-12T06:58:11+01:00,Warning,"
     "ArchiveWriter,,\"Disk \"\"D\"\" almost full, 95%\",IOException: no space\r\n",
     "", Serve("LogEntryQuery", "LogEntryContainer", kSampleLog)},
    {"LogLevelUnknown", "log|{url}|--level=Loud", 2, "",
     "Trace, Debug, Information, Warning, Error, Critical, None"},
    {"CallPrintsBinary", "call|{url}|ApiVersionQuery|--output=binary", 0, "", "", nullptr,
     [](const VrexRun& run, const PlantServerTest&) {
       dc::VersionDTO version;
       ASSERT_TRUE(version.ParseFromString(run.out));
       EXPECT_EQ(version.minor(), 2);
     }},
    {"CallACommandPrintsItsOutcome", "call|{url}|DeleteShiftCommand", 0,
     "DeleteShiftCommand: succeeded"},
    {"CallReadsTheRequestFromAFile", "call|{url}|GetShiftQuery|-d|@{dir}/q.json", 0, "", "",
     [](PlantServerTest& test) { test.scratch.Write("q.json", R"({"Names": ["Night"]})"); },
     Sent("GetShiftQuery", R"("Names":["Night"])")},
    {"CallUnknownField", R"(call|{url}|GetShiftQuery|-d|{"Nmaes": 1})", 2, "",
     "unknown field \"Nmaes\"|vrex template GetShiftQuery", nullptr, NothingSent()},
    {"CallUnknownRequest", "call|{url}|NoSuchQuery", 2, "", "knows no request \"NoSuchQuery\"",
     nullptr, NothingSent()},
    {"CallMissingFile", "call|{url}|GetShiftQuery|-d|@/nonexistent/q.json", 2, "",
     "cannot read the request file \"/nonexistent/q.json\""},
    {"CallFromADirectory", "call|{url}|GetShiftQuery|-d|@{dir}", 2, "",
     "cannot read the request file|is a directory", nullptr, NothingSent()},
    {"CallFromAFifo", "call|{url}|GetShiftQuery|-d|@{dir}/f", 2, "", "is a FIFO", Fifo("f"),
     NothingSent()},
    {"CallFromADevice", "call|{url}|GetShiftQuery|-d|@/dev/zero", 2, "", "is a device"},
    {"CallWithAListInAList", R"(call|{url}|GetShiftQuery|-d|{"Names":[["Early",["Late"]],"Night"]})",
     2, "", "a list holds a list", nullptr, NothingSent()},
    {"CallOfAnotherScheme", "call|gopher://u:pw-secret@127.0.0.1:1|ApiVersionQuery", 2, "",
     "\"gopher://u:***@127.0.0.1:1\" is no http:// or https:// URL|!pw-secret"},
    {"TimeoutNotANumber", "version|{url}|--timeout=nan", 2, "", "\"nan\" is no time-out", nullptr,
     NothingSent()},
    {"TimeoutBelowAMillisecond", "version|{url}|--connect-timeout=0.0001", 2, "",
     "\"0.0001\" is no time-out"},
    {"SinceTooFarBack", "tests|" + kLineA + "|--since=300000d", 2, "", "at most 100 years"},
    {"TokenWithAHeaderInIt", "version|{url}|--token|t\r\nX-Injected: yes", 2, "",
     "--token: byte 2 of the gateway token is 0x0D|!X-Injected", nullptr, NothingSent()},
    {"TokenFromTheEnvironmentChecked", "version|{url}", 2, "",
     "VREX_TOKEN: the gateway token starts or ends with a blank|!env ", Environment("env "),
     NothingSent()},
    {"TokenFromAFile", "version|{url}|--token-file|{dir}/token|--timeout=0.5|--connect-timeout=1e1",
     0, "", "",
     [](PlantServerTest& test) { test.scratch.Write("token", "file-token\r\n"); },
     SentToken("file-token")},
    {"TokenFileAFifo", "version|{url}|--token-file|{dir}/f", 2, "", "the token file|is a FIFO",
     Fifo("f"), NothingSent()},
    {"TestsEscapeControlCharacters", "tests|" + kLineA, 0,
     "SN\\x1b]2;owned\\x07\\u009b2J|!\x1b", "",
     Serve("GeneralInformationQuery", "GeneralInformationContainer",
           R"({"Values": [{"PkIdent": 1, "Serial": "SN\u001b]2;owned\u0007\u009b2J"}]})")},
    {"CallUnknownAnswerType", "call|{url}|ApiVersionQuery|--answer-type=NoSuch", 2, "",
     "no contract message is named \"NoSuch\"", nullptr, NothingSent()},
    {"CallFileToStandardOutput", "call|{url}|WavFileQuery", 0, "RIFF-bytes", "",
     Serve("WavFileQuery", 200, "RIFF-bytes")},
    {"CallServerFailed", "call|{url}|ApiVersionQuery|--retries=0", 5, "",
     "server failed the request: HTTP 503|try again later", Serve("ApiVersionQuery", 503)},
    {"CallRedirected", "call|{url}|ApiVersionQuery|--retries=0", 5, "",
     "server failed the request: HTTP 301 Moved Permanently|the server redirects",
     Serve("ApiVersionQuery", 301)},
    {"CallRejected", "call|{url}|ApiVersionQuery", 4, "",
     "server rejected the request: HTTP 401 Unauthorized|check the gateway token",
     Serve("ApiVersionQuery", 401)},
    {"CallUnreadableAnswer", "call|{url}|ApiVersionQuery", 6, "", "could not be read|vrex version",
     Serve("ApiVersionQuery", 200, "\xff\xff\xff")},
    {"CallUnreachable", "call|http://127.0.0.1:1|ApiVersionQuery|--retries=0", 3, "",
     "cannot reach http://127.0.0.1:1: Connection refused|is the server running?"},
    {"CallUnknownHost", "call|http://results.invalid|ApiVersionQuery|--retries=0", 3, "",
     "cannot reach http://results.invalid: |check the host name in the URL"},
    {"CallHttpsToAPlainServer", "call|{https-url}|ApiVersionQuery|--retries=0", 3, "",
     "cannot reach https://127.0.0.1:|whether the server speaks https"},
    {"DownloadWritesTheFileQuietly", "download|{url}|WavFileQuery|-o|{dir}/1.wav", 0, "", "",
     Serve("WavFileQuery", 200, std::string(100000, 'w')),
     [](const VrexRun& run, const PlantServerTest& test) {
       EXPECT_EQ(Contents(test.scratch.Path() / "1.wav"), std::string(100000, 'w'));
       EXPECT_EQ(run.err + run.out, "");
     }},
    {"DownloadFailureKeepsTheOldFile", "download|{url}|CsvExportFileQuery|-o|{dir}/t.csv", 4, "",
     "HTTP 404 Not Found|!ApiPipeline",
     [](PlantServerTest& test) {
       test.scratch.Write("t.csv", "old");
       Serve("CsvExportFileQuery", 404)(test);
     },
     [](const VrexRun&, const PlantServerTest& test) {
       EXPECT_EQ(Contents(test.scratch.Path() / "t.csv"), "old");
       EXPECT_EQ(std::distance(std::filesystem::directory_iterator(test.scratch.Path()), {}), 1);
     }},
    {"DownloadOfNoBytesWarns", "download|{url}|WavFileQuery|-o|{dir}/0.wav", 0, "",
     "answered with no bytes|0.wav is empty", Serve("WavFileQuery", 200, "")},
    {"DownloadIntoAMissingDirectory", "download|{url}|ArchiveFileQuery|-o|{dir}/no/a.kqa", 8, "",
     "cannot write the file", Serve("ArchiveFileQuery", 200, "data")},
    {"DownloadOfAQuery", "download|{url}|GetShiftQuery|-o|{dir}/x", 2, "",
     "use `vrex call`|WavFileQuery", nullptr, NothingSent()},
    {"TokenFromTheEnvironment", "version|{url}", 0, "", "", Environment("env"), SentToken("env")},
    {"TokenOptionBeforeEnvironment", "version|{url}|--token|" + kSecret, 0, "", "",
     Environment("env"), SentToken(kSecret)},
    {"VerboseTraceMasksTheToken", "version|{url}|-v|--token|" + kSecret, 0, "",
     "> POST /api/ApiVersionQuery HTTP/1.1\n|> GatewayApiAuthentication: ***\n|< HTTP/1.1 200 "
     "OK\n|*   Trying 127.0.0.1:|* ApiVersionQuery: HTTP 200, 1 attempt, |!\n> \n|!" +
         kSecret},
    {"InsecureWarns", "version|{url}|--insecure", 0, "", "warning: --insecure"},
    {"TrailingSlashDropped", R"(call|{url}/|GetShiftQuery|-d|{"Names": ["Early"]})", 0, "", "",
     nullptr, Sent("GetShiftQuery", R"("Names":["Early"])")},
    {"ListGroupsRequestsByArea", "list", 0, "\nServerLog\n", "", nullptr,
     OutMatches("\n  MeasurementQuery +query +MeasurementContainer\n")},
    {"ListOneAreaIgnoringCase", "list|--family|serverlog", 0,
     "LogEntryQuery|PropagateLogEntryQuery|!MeasurementQuery"},
    {"ListUnknownArea", "list|--family|Nonsense", 2, "",
     "no area is named \"Nonsense\"|Measurements"},
    {"ListAsJson", "list|--json", 0,
     "{\"area\": \"Shifts\", \"request\": \"DeleteShiftCommand\", \"kind\": \"command\", "
     "\"answer\": \"\"},\n"},
    {"DescribeAQuery", "describe|MeasurementQuery", 0, "answered by MeasurementContainer", "",
     nullptr, OutMatches("\n14 +Clavis +ClavisFilter +optional\n")},
    {"DescribeAMap", "describe|MeasurementContainer", 0, "", "", nullptr,
     OutMatches("1 +Measurements +map<int32, Measurement> +map")},
    {"DescribeAnUnpackedList", "describe|GeneralInformationByIdQuery", 0, "", "", nullptr,
     OutMatches("3 +Identifier +int32 +repeated, unpacked")},
    {"DescribeAnEnumeration", "describe|bcl.DateTime.DateTimeKind", 0, "", "", nullptr,
     OutMatches("UTC +1")},
    {"DescribeAnUnknownType", "describe|MeasurmentQuery", 2, "",
     "no message or enumeration named \"MeasurmentQuery\""},
    {"TemplateHasEveryField", "template|MeasurementQuery", 0,
     "\"Exclude\"|\"scale\": \"SECONDS\"|\"kind\": \"UTC\"|\"//Bench\": {|\"Factory\": \"\""},
    {"TemplateSentUneditedSelectsNothing", "call|{url}|MeasurementQuery|-d|@{dir}/t.json", 0, "",
     "",
     [](PlantServerTest& test) {
       std::string json = testing::RunVrexInProcess({"template", "MeasurementQuery"}).out;
       test.scratch.Write("t.json", json.replace(json.find("\"\""), 2, "\"F\""));
     },
     Sent("MeasurementQuery", "\"Factory\":\"F\"|!Bench|!Time|!LastN|!Clavis")},
    {"NoCommand", "", 2, "", "--help"},
    {"MistypedCommandNamesTheClosest", "tset|{url}", 2, "",
     "no command \"tset\"; did you mean tests?"},
    {"LastZeroRefused", "tests|" + kLineA + "|--last=0", 2, "", "1 or more|!000000", nullptr,
     NothingSent()},
    {"CompletionForBash", "completion|bash", 0,
     "complete -F _vrex vrex\n| plot |--waterfall|MeasurementQuery|Warning|--output) "
     "COMPREPLY=($(compgen -W \"binary json text\"|Version\" -- \"$current\")); return ;;\n"
     "|--data|-d) COMPREPLY=($(compgen -f -P @ -- \"${current#@}\"))|--answer-type) "
     "COMPREPLY=($(compgen -W \"AddErrorGroupCommand |"
     "      esac\n      words=\"--area --family --help --json -h\" ;;"},
    {"CompletionForAnotherShell", "completion|zsh", 2, "", "zsh"},
    {"PlotScriptOnly", "plot|" + kLineA + kSpectrum + "|--script-only|-o|{dir}/s.PNG", 0, "",
     "wrote |s.gp` draws ", nullptr,
     [](const VrexRun&, const PlantServerTest& test) {
       const std::string script = Contents(test.scratch.Path() / "s.gp");
       EXPECT_THAT(script, HasSubstr("$data1 << EOD\n0 41.2\n250 55.8\n"));
       EXPECT_THAT(script, HasSubstr("/s.PNG'\nset output output\n"));
     }},
    {"PlotWithoutGnuplot", "plot|" + kLineA + kSpectrum + "|-o|s.png|--gnuplot=no-gnuplot", 1, "",
     "no-gnuplot is not installed|sudo apt-get install gnuplot-nox|--script-only", nullptr,
     NothingSent()},
    {"PlotWithAWrongGnuplotPath", "plot|" + kLineA + kSpectrum + "|-o|s.png|--gnuplot=/no/gp", 1,
     "", "cannot run /no/gp: No such file|!installed"},
    {"PlotWithFailingGnuplot",
     "plot|" + kLineA + kSpectrum + "|-o|{dir}/s.svg|--gnuplot=/bin/false", 1, "", "gnuplot failed",
     nullptr,
     [](const VrexRun&, const PlantServerTest& test) {
       EXPECT_TRUE(std::filesystem::is_empty(test.scratch.Path()));
     }},
    {"PlotIntoAMissingDirectory", "plot|" + kLineA + kSpectrum + "|--script-only|-o|{dir}/no/s.png",
     8, "", "cannot write "},
    {"PlotOfAnotherFormat", "plot|" + kLineA + kSpectrum + "|-o|s.jpg", 2, "", ".png or an .svg",
     nullptr, NothingSent()},
    {"PlotOfNothingDrawable",
     "plot|" + kLineA + "|--clavis=Idle/Level/Acc-2/Bearing/Peak/ACC-356B|--script-only|-o|s.png",
     1, "",
     "no test of the answer has a value to plot|test 1001 has no value of|test 1002, "
     "Idle/Level/Acc-2/Bearing/Peak/ACC-356B: invalid: Sensor overload"},
};

class VrexCommands : public PlantServerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VrexCommands, Runs) {
  const Case& testCase = GetParam();
  if (testCase.setUp) testCase.setUp(*this);
  const VrexRun run = Vrex(Split(testCase.arguments));
  EXPECT_EQ(run.exitCode, testCase.exitCode) << run.err;
  ExpectParts(run.out, testCase.out);
  ExpectParts(run.err, testCase.err);
  if (testCase.check) testCase.check(run, *this);
}

INSTANTIATE_TEST_SUITE_P(Cases, VrexCommands, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

using VrexRequestTemplates = PlantServerTest;

// Each request of the catalog, from its template through standard input,
// reaches the server as the template describes it; a query's answer prints.
TEST_F(VrexRequestTemplates, EveryRequestIsCallableFromItsTemplate) {
  for (const RequestInfo& request : Requests()) {
    if (request.kind == RequestKind::File) server.SetAnswer(request.name, Answer(200, "RIFF"));
  }
  for (const RequestInfo& request : Requests()) {
    const std::string type(request.name);
    SCOPED_TRACE(type);
    const auto skeleton = Vrex({"template", type});
    server.ClearJournal();
    // With every filter turned on, so that the filters' shapes are sent too.
    std::string json = skeleton.out;
    if (const std::size_t note = json.find("\"//\":"); note != std::string::npos) {
      json.erase(json.rfind('\n', note), json.find('\n', note) - json.rfind('\n', note));
    }
    for (std::size_t at; (at = json.find("\"//")) != std::string::npos;) json.erase(at + 1, 2);
    const auto call = Vrex({"call", "{url}", type, "-d", "@-"}, json);
    ASSERT_EQ(call.exitCode, 0) << call.err;
    if (request.kind == RequestKind::Query) {
      EXPECT_TRUE(MessageFromJson(request.answerType, call.out).Ok()) << call.out;
    }
    const auto received = Received(type);
    ASSERT_EQ(received.size(), 1U);
    const auto sent = MessageFromJson(type, json);
    ASSERT_TRUE(sent.Ok());
    std::unique_ptr<google::protobuf::Message> parsed(sent.Value()->New());
    ASSERT_TRUE(received[0].body == "{}" || parsed->ParseFromString(received[0].body));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *sent.Value()));
  }
}

using VrexTestsCommand = PlantServerTest;

// The line's topology (for its time zone) is asked for beside the tests by
// identifier, not before them: the stub holds the topology back until the
// tests' request has arrived.
TEST_F(VrexTestsCommand, TestsByIdentifierGoOutWhileTheTopologyIsOnItsWay) {
  auto testsArrived = std::make_shared<std::promise<void>>();
  std::shared_future<void> arrived = testsArrived->get_future().share();
  auto once = std::make_shared<std::once_flag>();
  server.SetRequestObserver([=](const stub::JournalEntry& request, const stub::CannedAnswer&) {
    if (request.path == "/api/GeneralInformationByIdQuery") {
      std::call_once(*once, [&] { testsArrived->set_value(); });
    }
  });
  const stub::CannedAnswer topology = *server.Answer("SimpleTopologyQuery");
  std::atomic<bool> overlapped{false};
  server.SetResponder("SimpleTopologyQuery", [&, arrived](const stub::JournalEntry&) {
    overlapped = arrived.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    return topology;
  });

  const auto run =
      Vrex({"tests", "{url}", "--factory", "Plant-North", "--line", "Line-A", "--id", "1001"});

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(overlapped) << "the tests were asked for only after the topology came";
  EXPECT_THAT(run.out, HasSubstr("Europe/Berlin"));
}

using VrexProcess = PlantServerTest;

using VrexSecrets = PlantServerTest;

// Neither -v nor a message shows the token (sent or echoed back) nor the
// credentials of the server's URL or of the proxy, plain or in base64.
TEST_F(VrexSecrets, NeitherTheTraceNorAMessageShowsThem) {
  stub::CannedAnswer echo = Answer(401, "denied");
  echo.headers.push_back({"X-Echo", "token " + kSecret});
  server.SetAnswer("ApiVersionQuery", echo);
  const std::string host = server.BaseUrl().substr(std::string("http://").size());
  const std::vector<VrexRun> runs = {
      Vrex({"version", "http://user:pw-secret@" + host, "-v", "--token", kSecret}),
      Vrex({"version", "http://results.invalid", "-v", "--proxy", "http://proxy:pw-secret@" + host}),
      Vrex({"version", "http://user:pw-secret@127.0.0.1:1", "--retries=0", "-v"}),
  };
  for (const VrexRun& run : runs) {
    for (const std::string& secret : {kSecret, std::string("pw-secret"),
                                     std::string("dXNlcjpwdy1zZWNyZXQ"), std::string("cHJveHk6")}) {
      EXPECT_THAT(run.err + run.out, Not(HasSubstr(secret)));
    }
  }
  EXPECT_THAT(runs[0].err, HasSubstr("< X-Echo: token ***"));
  EXPECT_THAT(runs[0].err, HasSubstr("> Authorization: ***"));
  EXPECT_THAT(runs[1].err, HasSubstr("> Proxy-Authorization: ***"));
  EXPECT_THAT(runs[2].err, HasSubstr("cannot reach http://user:***@127.0.0.1:1"));
}

// A device or FIFO named by -o is written through, never replaced by a
// renamed file; by vrex and by the library alike.
TEST_F(VrexProcess, DownloadsIntoAFifoWithoutReplacingIt) {
  const auto fifo = scratch.Path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // never blocks a writer
  server.SetAnswer("WavFileQuery", Answer(200, "RIFF-bytes"));
  EXPECT_EQ(Vrex({"download", "{url}", "WavFileQuery", "-o", fifo.string()}).exitCode, 0);
  ClientOptions options;
  options.baseUrl = server.BaseUrl();
  EXPECT_TRUE(Client(options).DownloadToFile("WavFileQuery", dc::WavFileQuery(), fifo).Ok());
  char bytes[64] = {};
  EXPECT_EQ(std::string(bytes, std::max<ssize_t>(read(reader, bytes, sizeof bytes), 0)),
            "RIFF-bytesRIFF-bytes");
  close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

// SIGTERM in the middle of a download leaves no temporary file behind.
TEST_F(VrexProcess, ASignalEndsADownloadWithoutLeftovers) {
  stub::CannedAnswer half = Answer(200, std::string(100000, 'w'));
  half.delivery = stub::Delivery::CloseMidBody;
  half.delay = std::chrono::minutes(10);
  server.SetAnswer("WavFileQuery", half);
  testing::ChildProcess vrex(VREX_EXECUTABLE, {"download", server.BaseUrl(), "WavFileQuery", "-o",
                                               (scratch.Path() / "w.wav").string()});
  for (int i = 0; i < 1000 && std::filesystem::is_empty(scratch.Path()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(std::filesystem::is_empty(scratch.Path()));
  vrex.Signal(SIGTERM);
  const auto status = vrex.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

// The one run of the program itself: main() wires the terminal to RunVrex.
TEST_F(VrexProcess, RunsAsAProcess) {
  testing::ChildProcess vrex(VREX_EXECUTABLE, {"version", server.BaseUrl()});
  EXPECT_THAT(vrex.ReadRest(std::chrono::seconds(60)), HasSubstr("accepted"));
  const auto status = vrex.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace vrex::cli
