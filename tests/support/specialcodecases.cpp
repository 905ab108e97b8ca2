/*
 * Builds small pieces of WordprocessingML and, from them, a table of find and replace cases. The
 * builders nest: t goes into run, run into para, and paragraphs into cell or doc, each adding one
 * level of markup around bytes it takes as they are. codeCases fills the table on its first call
 * and returns the same one afterwards. A case's body holds only paragraph content, which still has
 * to be wrapped by something like doc to become a main part.
 */
#include "support/specialcodecases.h"

#include "support/docxfixture.h"

namespace WordXml {

QByteArray doc(const QByteArray &body)
{
    // The section properties go last, since w:sectPr must follow the block content of the body.
    return DocxFixture::document(body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>");
}

QByteArray run(const QByteArray &content, const QByteArray &props)
{
    // Properties must be the first child of w:r; with empty props the element is left out
    // altogether. para follows the same rule for w:pPr.
    return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>") + content + "</w:r>";
}

QByteArray t(const QByteArray &text)
{
    // Without xml:space a reader may drop spaces at either end, such as the first one in t(" b
    // c"). The text is not escaped, so an ampersand or a less-than sign must arrive as an entity.
    return "<w:t xml:space=\"preserve\">" + text + "</w:t>";
}

QByteArray para(const QByteArray &content, const QByteArray &props)
{
    return "<w:p>" + (props.isEmpty() ? QByteArray() : "<w:pPr>" + props + "</w:pPr>") + content + "</w:p>";
}

QByteArray textPara(const QByteArray &text, const QByteArray &props)
{
    return para(run(t(text)), props);
}

QByteArray cell(const QByteArray &content)
{
    // The content must end with a paragraph, as a w:tc requires; a bare run is not enough.
    return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" + content + "</w:tc>";
}

QByteArray table(const QByteArray &cells)
{
    // The grid declares two columns, so cells should be two results of cell().
    return "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
           "<w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr>" + cells + "</w:tr></w:tbl>";
}

} // namespace WordXml

using namespace WordXml;

const QVector<CodeCase> &codeCases()
{
    static const QVector<CodeCase> cases = [] {
        QVector<CodeCase> out;
        auto add = [&](const char *name, const QByteArray &body, const QString &find, const QString &replacement,
                       const QString &text, const QByteArray &written) {
            out.push_back(CodeCase{name, body, find, replacement, text, written});
        };
        // Read as plain text this is "a\tb\nc\nd\ne\nf": every kind of break becomes '\n'. The
        // next three cases show that the codes still tell them apart, ^l taking both the plain
        // w:br and the w:cr.
        const QByteArray breaks = para(run(t("a") + "<w:tab/>" + t("b") + "<w:br/>" + t("c") + "<w:br w:type=\"page\"/>" + t("d")
                                          + "<w:br w:type=\"column\"/>" + t("e") + "<w:cr/>" + t("f")));
        // The tab is found, the caret typed as text is left.
        add("find-tab", para(run(t("a") + "<w:tab/>" + t("b a^tb"))), "^t", "T", "aTb a^tb", QByteArray());
        add("find-line-break", breaks, "^l", "|", "a\tb|c\nd\ne|f", QByteArray());
        add("find-page-break", breaks, "^m", "|", "a\tb\nc|d\ne\nf", QByteArray());
        add("find-column-break", breaks, "^n", "|", "a\tb\nc\nd|e\nf", QByteArray());
        // The literal is split because a hex escape takes all hex digits after it, so the "b"
        // would become part of \xa0.
        add("find-nbsp", textPara("a\xc2\xa0" "b c"), "^s", "_", "a_b c", QByteArray());
        add("find-nonbreaking-hyphen", para(run(t("a") + "<w:noBreakHyphen/>" + t("b-c"))), "^~", "=", "a=b-c", QByteArray());
        add("find-optional-hyphen", para(run(t("a") + "<w:softHyphen/>" + t("b-c"))), "^-", "", "ab-c", QByteArray());
        add("find-em-dash", textPara("a\xe2\x80\x94" "b\xe2\x80\x93" "c"), "^+", "--", QString::fromUtf8("a--b\u2013c"), QByteArray());
        add("find-en-dash", textPara("a\xe2\x80\x94" "b\xe2\x80\x93" "c"), "^=", "-", QString::fromUtf8("a\u2014b-c"), QByteArray());
        // "^^" stands for one caret, so the three carets in the text give three marks.
        add("find-caret", textPara("x^y ^^"), "^^", "!", "x!y !!", QByteArray());
        // The numbers are Windows-1252 codes: 151 is the em dash and 128 the euro sign, so
        // everything after "a" is matched.
        add("find-code-page", textPara("a\xe2\x80\x94" "b\xe2\x82\xac"), "^0151b^0128", "X", "aX", QByteArray());
        add("find-unicode", textPara("a\xe2\x80\x94" "b"), "^u8212", "/", "a/b", QByteArray());
        // 128512 is U+1F600, two UTF-16 units in a QString; both must go for a single "/".
        add("find-unicode-astral", textPara("a\xf0\x9f\x98\x80" "b"), "^u128512", "/", "a/b", QByteArray());
        // "^?" needs exactly one character, so "ct" stays.
        add("find-any-character", textPara("cat cot c\xe4\xb8\xad" "t ct"), "c^?t", "X", "X X X ct", QByteArray());
        add("find-any-digit", textPara("a1 b22 c"), "^#", "N", "aN bNN c", QByteArray());
        // The Chinese character counts as a letter here.
        add("find-any-letter", textPara("a1 \xe4\xb8\xad" "2"), "^$^#", "L", "L L", QByteArray());
        // One ^w takes the whole mixed stretch: space, no-break space, space, tab, space.
        add("find-white-space", para(run(t("a \xc2\xa0 ") + "<w:tab/>" + t(" b c"))), "a^wb", "ab", "ab c", QByteArray());
        add("find-white-space-alone", para(run(t("a  b") + "<w:tab/>" + t("c"))), "^w", "_", "a_b_c", QByteArray());
        // Classes never take what a match may not cross.
        add("any-character-stops-at-barrier", para(run(t("a")) + "<w:hyperlink r:id=\"rId9\">" + run(t("b")) + "</w:hyperlink>" + run(t("ac"))), "a^?", "X", "abX", QByteArray());
        // The match takes "1" from the bold run and "2" from the plain one.
        add("any-character-split-runs", para(run(t("x1"), "<w:b/>") + run(t("2y"))), "^#^#", "NN", "xNNy", QByteArray());

        // From here on the written bytes matter too, since the plain text alone cannot tell a line
        // break from a page or column break.
        add("replace-tab", textPara("a;b"), ";", "^t", "a\tb", QByteArray("<w:tab/>"));
        add("replace-line-break", textPara("a;b"), ";", "^l", "a\nb", QByteArray("<w:br/>"));
        add("replace-page-break", textPara("a;b"), ";", "^m", "a\nb", QByteArray("<w:br w:type=\"page\"/>"));
        add("replace-column-break", textPara("a;b"), ";", "^n", "a\nb", QByteArray("<w:br w:type=\"column\"/>"));
        add("replace-nbsp", textPara("a;b"), ";", "^s", QString::fromUtf8("a\u00A0b"), QByteArray("a\xc2\xa0" "b"));
        add("replace-nonbreaking-hyphen", textPara("a;b"), ";", "^~", QString::fromUtf8("a\u2011b"), QByteArray("<w:noBreakHyphen/>"));
        add("replace-optional-hyphen", textPara("a;b"), ";", "^-", QString::fromUtf8("a\u00ADb"), QByteArray("<w:softHyphen/>"));
        add("replace-dashes", textPara("a;b"), ";", "^+^=", QString::fromUtf8("a\u2014\u2013b"), QByteArray());
        add("replace-caret", textPara("a;b"), ";", "^^", "a^b", QByteArray());
        add("replace-code-page", textPara("a;b"), ";", "^0128", QString::fromUtf8("a\u20ACb"), QByteArray());
        add("replace-unicode", textPara("a;b"), ";", "^u20013", QString::fromUtf8("a\u4E2Db"), QByteArray());
        add("replace-found", textPara("cat cot"), "c^?t", "[^&]", "[cat] [cot]", QByteArray());
        add("replace-found-twice", textPara("ab"), "b", "^&^&", "abb", QByteArray());
        // The tab inside the found text must come back as a w:tab element, not as a character in
        // w:t.
        add("replace-found-with-tab", para(run(t("a") + "<w:tab/>" + t("b"))), "a^tb", "<^&>", "<a\tb>", QByteArray("<w:tab/>"));
        // The text found keeps the formatting of its first character, like every inserted text.
        add("replace-found-formatting", para(run(t("x"), "<w:b/>") + run(t("y"))), "x", "^&^&", "xxy", QByteArray("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">xx</w:t>"));
        add("replace-codes-and-text", textPara("a;b"), ";", "1^t2^^3", "a1\t2^3b", QByteArray());
        add("replace-nothing-but-codes-literal-rest", textPara("a^b"), "^^", "^t", "a\tb", QByteArray());
        return out;
    }();
    return cases;
}
