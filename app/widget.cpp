// Construction and destruction of the main window, and the tables' initial state.
#include "app/widget.h"
#include "ui_widget.h"

#include "run/replacementrun.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTableWidgetItem>

Widget::Widget(QWidget *parent) : QWidget(parent), ui(new Ui::Widget)
{
    // setupUi connects the slots by name, so the items placed below already pass through the
    // item-changed slots, which leave empty items alone.
    ui->setupUi(this);
    handleTabChange = true;

    ui->tableWidget_list1->setRowCount(0);
    ui->tableWidget_list1->setColumnCount(1);
    ui->tableWidget_list1->setHorizontalHeaderLabels({QStringLiteral("文件名")});
    // The rows only name the documents; the paths live in fileList1.
    ui->tableWidget_list1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableWidget_list1->setShowGrid(true);
    ui->tableWidget_list1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    ui->tableWidget_key->setRowCount(1);
    ui->tableWidget_key->setColumnCount(2);
    ui->tableWidget_key->setHorizontalHeaderLabels({QStringLiteral("被替换关键字"), QStringLiteral("预替换内容")});
    ui->tableWidget_key->setShowGrid(true);
    ui->tableWidget_key->setItem(0, 0, new QTableWidgetItem());
    ui->tableWidget_key->setItem(0, 1, new QTableWidgetItem());
    ui->tableWidget_key->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    ui->tableWidget_list2->setRowCount(1);
    ui->tableWidget_list2->setColumnCount(1);
    ui->tableWidget_list2->setHorizontalHeaderLabels({QStringLiteral("关键字")});
    ui->tableWidget_list2->setShowGrid(true);
    ui->tableWidget_list2->setItem(0, 0, new QTableWidgetItem());
    ui->tableWidget_list2->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Line k of the keywords faces line k of the replacements only while neither box wraps.
    ui->plainTextEdit_s1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui->plainTextEdit_s2->setLineWrapMode(QPlainTextEdit::NoWrap);

    setUpEverydayInput();
    setUpOptions();
    restoreSettings();
    setUpPairEdits();
}

Widget::~Widget()
{
    saveSettings();
    delete ui;
    // A worker may still be saving its document: the run starts nothing more and waits for it,
    // so that no file is left half written.
    run.reset();
}
