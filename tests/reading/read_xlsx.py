# Reads an XLSX back with zipfile, as JSON: the sheet names; the cells (with their types), column widths and row
# heights of the first sheet ("cells", "types", "cols", "rows"); and every sheet in workbook order ("book": name,
# cells, types, cols, rows).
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
    types = {}
    for ref, attrs, body in re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', sh, re.S):
        v = re.search(r'<v>(.*?)</v>', body)
        t = re.search(r'<t[^>]*>(.*?)</t>', body, re.S)
        if 't="s"' in attrs and v:
            cells[ref] = shared[int(v.group(1))]
            types[ref] = 's'
        elif t:
            cells[ref] = html.unescape(t.group(1))
            types[ref] = 's'
        elif v:
            cells[ref] = v.group(1)
            types[ref] = 'n'
    cols = [{'min': int(a), 'max': int(b), 'width': float(w)}
            for a, b, w in re.findall(r'<col min="(\d+)" max="(\d+)" width="([0-9.]+)"', sh)]
    rows = {}
    for attrs in re.findall(r'<row ([^>]*)>', sh):
        r = re.search(r'\br="(\d+)"', attrs)
        ht = re.search(r'\bht="([0-9.]+)"', attrs)
        if r and ht:
            rows[r.group(1)] = float(ht.group(1))
    return {'cells': cells, 'types': types, 'cols': cols, 'rows': rows}

book = []
for name, rid in sheets:
    sheet = read_sheet(targets.get(rid, 'worksheets/sheet1.xml'))
    sheet['name'] = html.unescape(name)
    book.append(sheet)
first = book[0] if book else {'cells': {}, 'types': {}, 'cols': [], 'rows': {}}
print(json.dumps({'sheets': [b['name'] for b in book], 'cells': first['cells'], 'types': first['types'],
                  'cols': first['cols'], 'rows': first['rows'], 'book': book}))
