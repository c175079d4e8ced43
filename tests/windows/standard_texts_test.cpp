// Qt's own buttons speak Russian from the translation the programs carry
// inside them, whatever translations the system has (a Windows folder has none).
#include "windows/standard_texts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(StandardTexts, TheStandardButtonsAreRussian) {
  const struct {
    QDialogButtonBox::StandardButton button;
    const char* text;
  } cases[] = {
      {QDialogButtonBox::Ok, "OK"},
      {QDialogButtonBox::Cancel, "Отмена"},
      {QDialogButtonBox::Yes, "Да"},
      {QDialogButtonBox::No, "Нет"},
  };
  QTranslator translator;
  ASSERT_TRUE(InstallRussianStandardTexts(translator));
  for (const auto& c : cases) {
    QDialogButtonBox box(c.button);
    EXPECT_EQ(box.button(c.button)->text().remove(QLatin1Char('&')), QString::fromUtf8(c.text));
  }
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
