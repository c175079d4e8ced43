#include "publish_arguments.h"

#include "publish_failure.h"

#include "descriptor/server_address.h"

namespace {

// Does not return, so callers need no return statement or else branch after it.
[[noreturn]] void Usage(const QString& message) { throw TUsageError{message}; }

// Moves i onto the value, so the caller's loop continues behind it: with --launcher at 0, i
// becomes 1 and the next round reads argument 2. The value is taken whatever it looks like, even
// when it begins with --.
QString TakeValue(const QStringList& args, qsizetype& i, const QString& option) {
  if (i + 1 >= args.size()) Usage(QStringLiteral("%1 needs a value").arg(option));
  return args[++i];
}

// toInt clears ok for empty text, for anything but a decimal whole number and for values beyond
// int, so 1.5, 0x10 and 3000000000 are refused along with -1.
int LauncherVersionOf(const QString& text) {
  bool ok = false;
  const int version = text.toInt(&ok, 10);
  if (!ok || version < 0)
    Usage(QStringLiteral("--launcher-version must be a whole number of 0 or more, not \"%1\"").arg(text));
  return version;
}

// Ten years at most: an expiry is there to end a release that is no longer
// looked after, not to be put off for ever.
constexpr int kMaxExpiryDays = 3650;

int ExpiryDaysOf(const QString& text) {
  bool ok = false;
  const int days = text.toInt(&ok, 10);
  if (!ok || days < 1 || days > kMaxExpiryDays)
    Usage(QStringLiteral("--expires must be a whole number of days from 1 to %1, not \"%2\"").arg(kMaxExpiryDays).arg(text));
  return days;
}

// Launchers append file names to a server's address directly: one given
// without its final "/" is published with it.
TDescriptorServer ServerOf(const QString& given, const QString& name) {
  // The completed address is what gets checked and returned; messages quote the given one, which
  // the user can find on the command line.
  const QString host = CompleteServerAddress(given);
  if (const QString problem = DescriptorValueProblem(host); !problem.isEmpty())
    Usage(QStringLiteral("server address \"%1\" cannot be published: %2").arg(given, problem));
  if (!host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    Usage(QStringLiteral("server address \"%1\" must begin with http:// or https://").arg(given));
  if (const QString problem = DescriptorValueProblem(name); !problem.isEmpty())
    Usage(QStringLiteral("server name \"%1\" cannot be published: %2").arg(name, problem));
  return {host, name};
}

}  // namespace

TPublishArguments ParsePublishArguments(const QStringList& args) {
  TPublishArguments parsed;
  QStringList positional;
  bool launcherVersionGiven = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      parsed.help = true;
      return parsed;
    }
    if (arg == QLatin1String("--launcher")) {
      parsed.launcherFile = TakeValue(args, i, arg);
    } else if (arg == QLatin1String("--launcher-version")) {
      parsed.launcherVersion = LauncherVersionOf(TakeValue(args, i, arg));
      launcherVersionGiven = true;
    } else if (arg == QLatin1String("--sign")) {
      parsed.signingKeyFile = TakeValue(args, i, arg);
    } else if (arg == QLatin1String("--expires")) {
      parsed.expiresDays = ExpiryDaysOf(TakeValue(args, i, arg));
    } else if (arg == QLatin1String("--unsigned")) {
      parsed.unsignedRelease = true;
    } else if (arg == QLatin1String("--server")) {
      const QString host = TakeValue(args, i, arg);
      const QString name = TakeValue(args, i, arg);
      if (!parsed.servers) parsed.servers.emplace();
      parsed.servers->append(ServerOf(host, name));
    } else if (arg.startsWith(QLatin1String("--"))) {
      Usage(QStringLiteral("unknown option %1").arg(arg));
    } else {
      positional.append(arg);
    }
  }
  if (positional.size() != 2) Usage(QStringLiteral("give exactly two folders, SERVERDIR and CLIENTROOT"));
  if (parsed.launcherFile.isEmpty() != !launcherVersionGiven)
    Usage(QStringLiteral("--launcher and --launcher-version go together"));
  if (parsed.unsignedRelease && !parsed.signingKeyFile.isEmpty())
    Usage(QStringLiteral("--sign and --unsigned exclude each other"));
  if (parsed.expiresDays && parsed.signingKeyFile.isEmpty())
    Usage(QStringLiteral("--expires needs --sign: only a signed release carries an expiry"));
  parsed.serverDir = positional[0];
  parsed.clientRoot = positional[1];
  return parsed;
}

QString PublishHelpText() {
  return QStringLiteral(
      "Usage: mirvane-publish SERVERDIR CLIENTROOT [--launcher FILE --launcher-version N]\n"
      "                                            [--server URL NAME]...\n"
      "                                            [--sign SECRETKEY [--expires DAYS] | --unsigned]\n"
      "\n"
      "Makes SERVERDIR an update server for the game client in CLIENTROOT (the folder\n"
      "that holds element), or publishes what changed in the client as the next update.\n"
      "Any static web server can serve SERVERDIR as the update server's base address.\n"
      "\n"
      "The first run publishes update 1 with the whole client. Every later run compares\n"
      "the client with the server's md5files.list and, when files were added or changed,\n"
      "publishes them as the next update. An unchanged client writes nothing. Files gone\n"
      "from the client are reported: updates cannot delete files.\n"
      "\n"
      "The client's files are every member of its sixteen archives (the guild emblem pair\n"
      "of surfaces.pck excepted) and every other file under element, except archives\n"
      "(.pck, .pkx) and table backups (.fileTable).\n"
      "\n"
      "Options:\n"
      "  --launcher FILE           publish FILE as launcher.exe (at least 1,000,000 bytes)\n"
      "  --launcher-version N      its version; launchers older than N replace themselves\n"
      "                            with it. Without these options the published launcher\n"
      "                            and its version stay (version 0 on the first run).\n"
      "  --server URL NAME         an update server for launchers' server lists: its base\n"
      "                            address (http:// or https://; a final / is added when\n"
      "                            missing) and name,\n"
      "                            both ASCII. Repeat for more servers. Without it the\n"
      "                            published list stays (none on the first run).\n"
      "  --sign SECRETKEY          sign, with the minisign secret key file SECRETKEY,\n"
      "                            version.ini, every update<N>.list, md5files.list and\n"
      "                            launcher.exe: each gets <file>.minisig beside it (a file\n"
      "                            whose signature by this key still fits keeps it).\n"
      "                            Launchers with UpdateKey take only what verifies. A key\n"
      "                            protected by a password asks for it on the terminal,\n"
      "                            or takes it from MIRVANE_SIGN_PASSWORD without one.\n"
      "                            Check with: minisign -V -p KEY.pub -m FILE\n"
      "                            Also writes release.manifest, which version.ini names:\n"
      "                            the size and SHA-256 of every list and of launcher.exe\n"
      "                            and the packed size of every file under element, so\n"
      "                            launchers take exactly this release and nothing older.\n"
      "  --expires DAYS            with --sign: launchers with UpdateKey no longer take\n"
      "                            this release DAYS days (1 to 3650) after it is signed;\n"
      "                            publish again before then to renew it.\n"
      "  --unsigned                publish a server that holds signatures without signing:\n"
      "                            every .minisig and release.manifest are removed, so\n"
      "                            launchers with UpdateKey find the server unsigned. On\n"
      "                            such a server, a run without --sign or --unsigned\n"
      "                            writes nothing and fails.\n"
      "  -h, --help                show this text\n"
      "\n"
      "version.ini is written last, so launchers never see a half-published update.\n"
      "\n"
      "Exit status: 0 published or nothing to publish, 1 failed (the message names the\n"
      "file), 2 wrong usage.\n");
}
