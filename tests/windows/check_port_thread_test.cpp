/*
 * Runs the port probe against a listening loopback port and a closed one and checks the picture
 * and hint it leaves on a label. The probe reports through the event loop, so the tests wait in
 * qWaitFor instead of blocking. A last case deletes the label before the probe starts.
 */
#include "windows/check_port_thread.h"

#include "common/test_servers.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPixmap Filled(Qt::GlobalColor color) {
  QPixmap picture(95, 23);
  picture.fill(color);
  return picture;
}

TEST(CheckPortThreadTest, ShowsWhetherTheServerAcceptsConnections) {
  QTcpServer listening;
  ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
  const QList<QPixmap> pictures{Filled(Qt::red), Filled(Qt::green)};
  const struct {
    const char* name;
    int port;
    int picture;
    const char* hint;
  } cases[] = {{"accepting", listening.serverPort(), 1, "Сервер онлайн"},
               {"closed port", ClosedLoopbackPort(), 0, "Сервер оффлайн"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel status;
    status.setVisible(false);
    // The last two arguments are picture indexes, 0 for offline and 1 for online. The probe is not
    // deleted here because it frees itself.
    auto* probe = new TCheckPortThread(QStringLiteral("127.0.0.1"), QString::number(c.port), &status, pictures, 0, 1);
    EXPECT_TRUE(status.pixmap().isNull()) << "nothing is shown before the result";
    probe->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.isVisible(); }, 30000));
    EXPECT_EQ(status.pixmap().toImage(), pictures[c.picture].toImage());
    EXPECT_EQ(status.toolTip(), QString::fromUtf8(c.hint));
  }
}

TEST(CheckPortThreadTest, AProbeOutlivingItsPictureTouchesNothing) {
  QTcpServer listening;
  ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
  auto* status = new QLabel;
  auto* probe = new TCheckPortThread(QStringLiteral("127.0.0.1"), QString::number(listening.serverPort()), status,
                                     {Filled(Qt::red), Filled(Qt::green)}, 0, 1);
  QPointer<TCheckPortThread> alive(probe);
  // Deleting the label before start() guarantees that the result finds no label; the QPointer
  // turns null once the probe is destroyed.
  delete status;
  probe->start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000)) << "the probe frees itself";
}

}  // namespace
