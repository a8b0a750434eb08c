# Reads an XLSX back with zipfile: sheet names, the cells of the first sheet and its column widths, as JSON.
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
for ref, attrs, body in re.findall(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', sh, re.S):
    v = re.search(r'<v>(.*?)</v>', body)
    t = re.search(r'<t[^>]*>(.*?)</t>', body)
    if 't="s"' in attrs and v:
        cells[ref] = shared[int(v.group(1))]
    elif t:
        cells[ref] = t.group(1)
    elif v:
        cells[ref] = v.group(1)
cols = [{'min': int(a), 'max': int(b), 'width': float(w)}
        for a, b, w in re.findall(r'<col min="(\d+)" max="(\d+)" width="([0-9.]+)"', sh)]
print(json.dumps({'sheets': names, 'cells': cells, 'cols': cols}))
