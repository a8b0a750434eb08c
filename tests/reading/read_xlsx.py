# Reads an XLSX back with zipfile: sheet names, the cells of the first sheet (with their types), its column widths
# and row heights, as JSON.
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
wb = z.read('xl/workbook.xml').decode('utf-8')
names = re.findall(r'<sheet name="([^"]*)"', wb)
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    ss = z.read('xl/sharedStrings.xml').decode('utf-8')
    shared = [re.sub(r'<[^>]+>', '', si) for si in re.findall(r'<si>(.*?)</si>', ss, re.S)]
sh = z.read('xl/worksheets/sheet1.xml').decode('utf-8')
cells = {}
types = {}
for ref, attrs, body in re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', sh, re.S):
    v = re.search(r'<v>(.*?)</v>', body)
    t = re.search(r'<t[^>]*>(.*?)</t>', body, re.S)
    if 't="s"' in attrs and v:
        cells[ref] = shared[int(v.group(1))]
        types[ref] = 's'
    elif t:
        cells[ref] = t.group(1)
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
print(json.dumps({'sheets': names, 'cells': cells, 'types': types, 'cols': cols, 'rows': rows}))
