// The command line of velqorword-batch: its options, read with QCommandLineParser.
#include "batch/batchoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Qt's own error texts are English; ours name the option in the words the help uses.
QString parserError(const QCommandLineParser &parser)
{
    // Unknown names are looked at first and only the first is reported. Qt gives them without
    // dashes, so they are put back by length: "x" becomes "-x", "colour" becomes "--colour".
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        return QStringLiteral("未知选项：%1%2").arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    // Qt's other faults: a value missing after an option that takes one, or given to one that
    // takes none. Its text names the option between quotes; the words around it are ours.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    // From "Missing value after '--pairs'." this takes "--pairs", dashes included, so none are
    // added below.
    const QString option = quoted.match(parser.errorText()).captured(1);
    if (parser.errorText().startsWith(QLatin1String("Missing value")))
        return QStringLiteral("选项 %1 缺少参数").arg(option);
    if (parser.errorText().startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("选项 %1 不带参数").arg(option);
    // Also reached if a Qt translation is installed in the application, since the two prefixes
    // above match only the English text.
    return QStringLiteral("命令行有误");
}

} // namespace

// Works in stages, and the first fault found is the one returned: parsing, then help and version,
// repeated options, the values, and last the combinations that undo or a run allows. Fields may
// already be filled when an error is set, so check ok() before using the options.
BatchOptionsRead readBatchOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Short options may be run together, and one that takes a value takes the rest of the word:
    // "-rqj4" is -r, -q and -j with 4.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // The descriptions are left empty because --help prints batchHelpText(), not the parser's own
    // help. A value name, as in the next option, is what makes an option take a value.
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("recursive")}, QString());
    const QCommandLineOption pairs({QStringLiteral("p"), QStringLiteral("pairs")}, QString(), QStringLiteral("FILE"));
    const QCommandLineOption matrix({QStringLiteral("m"), QStringLiteral("matrix")}, QString(), QStringLiteral("FILE"));
    const QCommandLineOption allStories(QStringLiteral("all-stories"), QString());
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QString());
    const QCommandLineOption outputDir({QStringLiteral("o"), QStringLiteral("output-dir")}, QString(), QStringLiteral("DIR"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")}, QString(), QStringLiteral("N"));
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption undoLast(QStringLiteral("undo-last"), QString());
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions({recursive, pairs, matrix, allStories, dryRun, outputDir, jobs, report, undoLast, quiet,
                       version, help});

    BatchOptionsRead read;
    // parse() and not process(), which would print Qt's own message and exit the program; here the
    // fault goes back to the caller as a sentence.
    if (!parser.parse(arguments)) {
        read.error = parserError(parser);
        return read;
    }
    BatchOptions &o = read.options;
    // Checked before the values and combinations, so "--help --jobs abc" still shows the help. An
    // unknown option beside --help is refused all the same, since parsing comes first. With both
    // --help and --version, help wins.
    if (parser.isSet(help)) {
        o.action = BatchOptions::Action::Help;
        return read;
    }
    if (parser.isSet(version)) {
        o.action = BatchOptions::Action::Version;
        return read;
    }
    // An option given twice would leave the user guessing which one counts.
    for (const QCommandLineOption *once : {&pairs, &matrix, &outputDir, &jobs, &report}) {
        // value() gives only the last of several values without a word, so the full list is
        // counted here, before value() is used.
        if (parser.values(*once).size() > 1) {
            // The short name is listed first where there is one, so last() is the long name, to
            // fit the "--" in the message.
            read.error = QStringLiteral("选项 --%1 只能给一次").arg(once->names().last());
            return read;
        }
    }
    o.paths = parser.positionalArguments();
    o.recursive = parser.isSet(recursive);
    // An option not given and one given as "" both yield an empty string here, which is why the
    // checks below ask isSet() as well.
    o.pairsFile = parser.value(pairs);
    o.matrixFile = parser.value(matrix);
    o.allStories = parser.isSet(allStories);
    o.dryRun = parser.isSet(dryRun);
    o.outputDir = parser.value(outputDir);
    o.reportFile = parser.value(report);
    o.quiet = parser.isSet(quiet);
    // Left out, the option keeps `jobs` at 0, which stands for the run's default. A 0 typed by the
    // user is refused below, so it cannot pass for that.
    if (parser.isSet(jobs)) {
        bool number = false;
        o.jobs = parser.value(jobs).toInt(&number);
        // "abc" and "3x" fail the conversion; "0" and "-2" convert but are below 1.
        if (!number || o.jobs < 1) {
            read.error = QStringLiteral("--jobs 需要一个正整数，而不是“%1”").arg(parser.value(jobs));
            return read;
        }
    }

    if (parser.isSet(undoLast)) {
        o.action = BatchOptions::Action::UndoLast;
        // Asks isSet() rather than the values, so that even `--pairs ""` counts as given beside
        // --undo-last.
        const bool other = !o.paths.isEmpty() || parser.isSet(pairs) || parser.isSet(matrix) || o.allStories
            || o.dryRun || parser.isSet(outputDir) || parser.isSet(jobs) || o.recursive;
        if (other)
            read.error = QStringLiteral("--undo-last 不能与文档、关键字或替换选项一起使用");
        // Returns with or without an error, because the checks below demand pairs or a matrix,
        // which an undo never has.
        return read;
    }
    // A chain, so one fault is reported at a time. The first two branches settle that exactly one
    // of --pairs and --matrix is given, and the later ones rely on it. Order also picks the
    // message: `--pairs ""` with no paths is told about the missing documents, not the empty name.
    if (parser.isSet(pairs) && parser.isSet(matrix)) {
        read.error = QStringLiteral("--pairs 与 --matrix 只能选一个");
    } else if (!parser.isSet(pairs) && !parser.isSet(matrix)) {
        read.error = QStringLiteral("缺少替换内容：请用 --pairs 给出关键字列表，或用 --matrix 给出方式2的表格");
    } else if (parser.isSet(matrix) && !o.paths.isEmpty()) {
        // Only a matrix run refuses paths; its documents come from the table's first row, read
        // later by planBatch().
        read.error = QStringLiteral("使用 --matrix 时文档由表格第一行给出，命令行上不能再列文档");
    } else if (parser.isSet(pairs) && o.paths.isEmpty()) {
        read.error = QStringLiteral("缺少文档：请列出Word文档或其所在的文件夹");
    } else if (o.pairsFile.isEmpty() && parser.isSet(pairs)) {
        // Only an empty name is refused here. "-" passes as a name and is turned into standard
        // input when the plan is made.
        read.error = QStringLiteral("--pairs 需要一个文件名（- 表示标准输入）");
    } else if (o.matrixFile.isEmpty() && parser.isSet(matrix)) {
        read.error = QStringLiteral("--matrix 需要一个文件名");
    } else if (parser.isSet(outputDir) && o.outputDir.isEmpty()) {
        read.error = QStringLiteral("--output-dir 需要一个文件夹");
    } else if (parser.isSet(report) && o.reportFile.isEmpty()) {
        read.error = QStringLiteral("--report 需要一个文件名（- 表示标准输出）");
    } else if (o.dryRun && parser.isSet(outputDir)) {
        read.error = QStringLiteral("--dry-run 不写任何文件，不能与 --output-dir 一起使用");
    }
    return read;
}

// Written by hand, apart from the option definitions in readBatchOptions(): an option added,
// renamed or removed there must be changed here too, and the exit statuses at the end must agree
// with BatchExit.
QString batchHelpText()
{
    // Ends with its own newline, as print() adds none. The columns are aligned with spaces, so a
    // longer option name means shifting the other lines.
    return QStringLiteral(
        "用法：velqorword-batch [选项] 路径...\n"
        "在许多Word文档（.doc、.docx）中按关键字列表批量替换，不需要图形界面。\n"
        "\n"
        "  路径                  .doc/.docx 文件，或文件夹（取其中直接包含的Word文档）\n"
        "  -r, --recursive       文件夹连同其子文件夹\n"
        "  -p, --pairs FILE      关键字列表（UTF-8，每行“关键字<TAB>预替换内容”，与窗口载入的格式相同）；\n"
        "                        - 表示从标准输入读取\n"
        "  -m, --matrix FILE     方式2：每个文档不同的替换内容。TSV表格，第一行为“关键字”及各文档路径\n"
        "                        （相对路径相对于表格文件所在的文件夹），其后每行一个关键字及其在各文档中的替换内容\n"
        "  --all-stories         同时搜索页眉、页脚、脚注、尾注、批注和文本框（同窗口中的复选框）\n"
        "  --dry-run             只统计将替换多少处；不写任何文件，不做备份\n"
        "  -o, --output-dir DIR  把修改后的文档以原名写到 DIR，原文档保持不变\n"
        "  -j, --jobs N          同时处理的文档数（默认与窗口相同）\n"
        "  --report FILE         以JSON写出结果（- 表示标准输出）\n"
        "  --undo-last           撤销最近一次尚未撤销的替换，如同结果报告中的撤销按钮\n"
        "  -q, --quiet           不显示进度\n"
        "  -v, --version         显示版本\n"
        "  -h, --help            显示本帮助\n"
        "\n"
        "退出状态：0 每个文档都已处理（已修改或未找到关键字）；1 至少一个文档失败；\n"
        "2 命令行或关键字列表有误（未修改任何文档）；3 替换被中断（Ctrl+C 或 SIGTERM）。\n"
        "详见 man velqorword-batch。\n");
}
