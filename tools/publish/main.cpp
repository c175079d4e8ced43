// mirvane-publish: turns a game client folder into an update server, and
// publishes each later change of the client as the next update step.
#include "pck/stream_error.h"
#include "publish_arguments.h"
#include "publish_failure.h"
#include "publisher.h"

#include <QCoreApplication>

#include <cstdio>
#include <new>

namespace {

// PublishHelpText tells users these values, so both must change together.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Returns the exit status, so that a handler can report and leave main in one statement.
int Fail(const QString& message) {
  std::fprintf(stderr, "mirvane-publish: %s\n", message.toUtf8().constData());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    // mid(1) drops the program name, which the parser would take for a folder.
    const TPublishArguments arguments = ParsePublishArguments(app.arguments().mid(1));
    // Must come before Publish: a request for help leaves both folders unset.
    if (arguments.help) {
      std::fputs(PublishHelpText().toUtf8().constData(), stdout);
      return kExitOk;
    }
    Publish(arguments);
    return kExitOk;
  } catch (const TUsageError& error) {
    std::fprintf(stderr, "mirvane-publish: %s\nTry 'mirvane-publish --help'.\n", error.message.toUtf8().constData());
    return kExitUsage;
  } catch (const TPublishFailure& failure) {
    return Fail(failure.message);
  } catch (const EStreamError& error) {
    return Fail(error.Message());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must stand above the general one
    // to be reached.
    return Fail(QStringLiteral("out of memory"));
  } catch (const std::exception& error) {
    return Fail(QString::fromUtf8(error.what()));
  }
}
