# Reads an XLSX back with zipfile, as JSON: the sheet names, the cells and column widths of the first sheet
# ("cells", "cols"), and every sheet in workbook order ("book": name, cells, cols).
import html, json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
wb = z.read('xl/workbook.xml').decode('utf-8')
sheets = re.findall(r'<sheet name="([^"]*)"[^>]*r:id="([^"]*)"', wb)
rels = z.read('xl/_rels/workbook.xml.rels').decode('utf-8')
targets = {}
for attrs in re.findall(r'<Relationship ([^>]*)/?>', rels):
    rid = re.search(r'Id="([^"]*)"', attrs)
    target = re.search(r'Target="([^"]*)"', attrs)
    if rid and target:
        targets[rid.group(1)] = target.group(1).lstrip('/').replace('xl/', '', 1)
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    ss = z.read('xl/sharedStrings.xml').decode('utf-8')
    shared = [html.unescape(re.sub(r'<[^>]+>', '', si)) for si in re.findall(r'<si>(.*?)</si>', ss, re.S)]

def read_sheet(path):
    sh = z.read('xl/' + path).decode('utf-8')
    cells = {}
    for ref, attrs, body in re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', sh, re.S):
        v = re.search(r'<v>(.*?)</v>', body)
        t = re.search(r'<t[^>]*>(.*?)</t>', body, re.S)
        if 't="s"' in attrs and v:
            cells[ref] = shared[int(v.group(1))]
        elif t:
            cells[ref] = html.unescape(t.group(1))
        elif v:
            cells[ref] = v.group(1)
    cols = [{'min': int(a), 'max': int(b), 'width': float(w)}
            for a, b, w in re.findall(r'<col min="(\d+)" max="(\d+)" width="([0-9.]+)"', sh)]
    return cells, cols

book = []
for name, rid in sheets:
    cells, cols = read_sheet(targets.get(rid, 'worksheets/sheet1.xml'))
    book.append({'name': html.unescape(name), 'cells': cells, 'cols': cols})
first = book[0] if book else {'cells': {}, 'cols': []}
print(json.dumps({'sheets': [b['name'] for b in book], 'cells': first['cells'], 'cols': first['cols'],
                  'book': book}))
