#!/usr/bin/env python3
"""Writes the seed corpus of the spreadsheet readers' fuzz targets (corpus/sheet_*/): the
workbooks of other writers that the component's tests read, packages put together from sheet
XML as the tests make them, a legacy workbook written by xlwt, and delimited text in each
encoding. Inputs that fuzzing found are added to those folders by hand and stay. Run from
anywhere (needs Debian's python3-xlwt):
    /usr/bin/python3 fuzz/make_sheet_seeds.py"""
import datetime
import glob
import os
import shutil
import zipfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'outside', 'sheetrix', 'tests', 'fixtures')
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
RELS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def folder(target):
    """The target's seed folder; inputs that fuzzing found and that were added by hand stay."""
    path = os.path.join(HERE, 'corpus', target)
    os.makedirs(path, exist_ok=True)
    return path


def relationships(items, base=RELS):
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            ''.join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, base, t, target)
                    for i, t, target in items) + '</Relationships>')


class Packer:
    """Writes members with a fixed time, so that the seeds come out the same every run."""
    def __init__(self, archive):
        self.archive = archive

    def writestr(self, name, text):
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 5, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        self.archive.writestr(info, text)


def package(path, sheet_data, styles='', strings='', workbook_pr=''):
    book_rels = [('rId1', 'worksheet', 'worksheets/sheet1.xml')]
    if styles:
        book_rels.append(('rId2', 'styles', 'styles.xml'))
    if strings:
        book_rels.append(('rId3', 'sharedStrings', '/xl/sharedStrings.xml'))
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as archive:
        z = Packer(archive)
        z.writestr('_rels/.rels', relationships([('rId1', 'officeDocument', 'xl/workbook.xml')]))
        z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s">%s<sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, RELS, workbook_pr))
        z.writestr('xl/_rels/workbook.xml.rels', relationships(book_rels))
        z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                   % (MAIN, sheet_data))
        if styles:
            z.writestr('xl/styles.xml', '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles))
        if strings:
            z.writestr('xl/sharedStrings.xml', '<sst xmlns="%s">%s</sst>' % (MAIN, strings))


DATE_STYLES = ('<numFmts><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>'
               '<numFmt numFmtId="165" formatCode="[h]:mm:ss"/><numFmt numFmtId="166" formatCode="0.00"/></numFmts>'
               '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="22"/>'
               '<xf numFmtId="21"/><xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="31"/></cellXfs>')


def xlsx_seeds():
    out = folder('sheet_xlsx')
    for f in sorted(glob.glob(os.path.join(FIXTURES, '*.xlsx'))):
        shutil.copy(f, out)
    package(os.path.join(out, 'formulas.xlsx'),
            '<row r="1"><c r="A1"><f>1+2</f><v>3</v></c><c r="B1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
            '<c r="C1" t="b"><f>1&lt;2</f><v>1</v></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
            '<c r="E1"><f>NOW()</f></c></row>')
    package(os.path.join(out, 'dates.xlsx'),
            '<row r="1"><c r="A1" s="1"><v>45296</v></c><c r="B1" s="2"><v>45296</v></c><c r="C1" s="3"><v>45296.5</v></c>'
            '<c r="D1" s="4"><v>0.75</v></c><c r="E1" s="5"><v>1.5</v></c><c r="F1" s="6"><v>3.14159</v></c>'
            '<c r="G1" s="7"><v>60</v></c><c r="H1" t="d"><v>2024-01-05T08:30:00Z</v></c></row>',
            DATE_STYLES, '', '<workbookPr date1904="1"/>')
    package(os.path.join(out, 'strings.xlsx'),
            '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
            '<c r="C1" t="inlineStr"><is><r><t>甲</t></r><r><t>乙</t></r><rPh><t>jia</t></rPh></is></c></row>'
            '<row><c><v>1</v></c><c r="XFD2" t="inlineStr"><is><t>_xD83D__xDE00_</t></is></c></row>',
            '', '<si><r><rPr><b/></rPr><t>曹</t></r><r><t xml:space="preserve">雪 芹</t></r>'
            '<rPh sb="0" eb="1"><t>cao</t></rPh></si><si><t>a_x000D_b_x005F_x0041_</t></si>')
    parts_seeds(out)


def parts_seeds(out):
    """Seeds of parts rather than packages, which the target packs itself (see sheet_xlsx.cpp)."""
    def write(name, sheet_data, strings='', styles='', workbook=''):
        parts = ['<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, sheet_data),
                 '<sst xmlns="%s">%s</sst>' % (MAIN, strings) if strings else '',
                 '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles) if styles else '', workbook]
        with open(os.path.join(out, name), 'wb') as f:
            f.write(('parts\n' + '\n--\n'.join(parts)).encode('utf-8'))
    write('parts_dates', '<row r="1"><c r="A1" s="1"><v>45296</v></c><c r="B1" s="3"><v>45296.5</v></c>'
          '<c r="C1" s="5"><v>1.5</v></c><c r="D1" t="d" s="2"><v>2024-01-05T08:30:00</v></c>'
          '<c r="E1" t="b"><v>1</v></c><c r="F1"><f>1+2</f><v>3</v></c></row>', '', DATE_STYLES,
          '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets>'
          '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, RELS))
    write('parts_strings', '<row><c t="s"><v>0</v></c><c t="inlineStr"><is><r><t>甲</t></r><rPh><t>j</t></rPh></is></c>'
          '<c r="XFD1" t="str"><v>_x000D_</v></c></row><row r="9"><c r="B9" t="s"><v>1</v></c></row>',
          '<si><r><t>曹</t></r><r><t xml:space="preserve"> 雪</t></r><rPh><t>c</t></rPh></si><si><t>a_xD83D__xDE00_</t></si>')


def xls_seeds():
    out = folder('sheet_xls')
    for f in sorted(glob.glob(os.path.join(FIXTURES, '*.xls'))):
        shutil.copy(f, out)
    corner = xlwt.Workbook(encoding='utf-8')
    corner.add_sheet('Sheet1').write(65535, 255, '注')
    corner.save(os.path.join(out, 'far_corner.xls'))
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('书目')
    for c, v in enumerate(['200a', '701 $a', '010a', '出版日期', '已入藏', '定价']):
        ws.write(0, c, v)
    for c, v in enumerate(['红楼梦', '曹雪芹', 9787020002207]):
        ws.write(1, c, v)
    ws.write(1, 3, datetime.date(2024, 1, 5), xlwt.easyxf(num_format_str='YYYY-MM-DD'))
    ws.write(1, 4, True)
    ws.write(1, 5, xlwt.Formula('3*12.5'))
    ws.write(3, 0, '两行\n标题')
    ws.write(3, 255, '最右')
    wb.add_sheet('Notes').write(0, 0, 'keep me')
    wb.save(os.path.join(out, 'book.xls'))


def delimited_seeds():
    out = folder('sheet_delimited')
    text = '200a,701 $a,010a,备注\r\n红楼梦,曹雪芹,9787020002207,A&B\r\n,,,\r\n"两行\n标题",,7-02-000220-X\r\n'
    seeds = {
        'utf8.csv': text.encode('utf-8'),
        'bom.csv': b'\xef\xbb\xbf' + text.encode('utf-8'),
        'gbk.csv': text.encode('gbk'),
        'utf16.csv': b'\xff\xfe' + text.encode('utf-16-le'),
        'tabs.txt': text.replace(',', '\t').encode('utf-8'),
        'quotes.csv': '"a""b",c\r"d\r\ne";"f"x\n\n;;g'.encode('utf-8'),
        'wide.csv': ('200a' + ',' * 1000 + '备注\n书1\n').encode('utf-8'),
        # Cells of characters the row's XML cannot carry, and of blanks alone.
        'controls.csv': 'a,\x07,b, \n\x01\n'.encode('utf-8'),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


xlsx_seeds()
xls_seeds()
delimited_seeds()
