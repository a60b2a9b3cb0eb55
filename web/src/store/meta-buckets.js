// Page metadata on disk: a fixed number of bucket records, each holding its pages as rows of
// values in a field order the record names. Reading the whole page list is then a few dozen
// records instead of one per page, and a row costs far less to read back than an object: the
// list of 10,000 pages opens several times faster. A page always lives in the bucket its id
// hashes to; every write of a page rewrites that one bucket in the page's own transaction.

export const META_BUCKETS = 64;
export const META_FIELDS = [
  "id", "parent_id", "title", "icon", "category", "encrypted", "sort", "deleted_at", "created_at", "updated_at",
  "tags", "status", "color", "views", "font", "props", "links", "todos",
];

/** The bucket record key of a page id: FNV-1a over its UTF-16 code units. */
export function bucketOf(id) {
  const text = String(id);
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return `b${h % META_BUCKETS}`;
}

const toRow = (meta) => META_FIELDS.map((f) => (meta[f] === undefined ? null : meta[f]));

function rowsOf(record) {
  const fields = Array.isArray(record?.fields) ? record.fields : [];
  const rows = Array.isArray(record?.rows) ? record.rows : [];
  return { fields, rows };
}

// A row in the current field order becomes an object of one fixed shape made by a literal: the
// engine builds those several times faster than objects grown one field at a time.
const fromRow = (r) => ({
  id: r[0], parent_id: r[1], title: r[2], icon: r[3], category: r[4], encrypted: r[5], sort: r[6], deleted_at: r[7],
  created_at: r[8], updated_at: r[9], tags: r[10], status: r[11], color: r[12], views: r[13], font: r[14], props: r[15],
  links: r[16], todos: r[17],
});
const isCurrentOrder = (fields) => fields.length === META_FIELDS.length && fields.every((f, i) => f === META_FIELDS[i]);

/** Metadata objects of every page in these bucket records. */
export function decodeBuckets(records) {
  const out = [];
  for (const record of records) {
    const { fields, rows } = rowsOf(record);
    if (isCurrentOrder(fields)) {
      for (const row of rows) out.push(fromRow(row));
      continue;
    }
    for (const row of rows) {
      const meta = {};
      for (let i = 0; i < fields.length; i += 1) meta[fields[i]] = row[i];
      out.push(meta);
    }
  }
  return out;
}

/**
 * In a read-write transaction over the metadata store: writes the metadata of `metas` and
 * removes the pages `removedIds`, one read and one write per bucket touched.
 */
export async function writeMeta(store, metas = [], removedIds = []) {
  const groups = new Map();
  const group = (id) => {
    const key = bucketOf(id);
    if (!groups.has(key)) groups.set(key, { put: new Map(), del: new Set() });
    return groups.get(key);
  };
  for (const meta of metas) {
    const g = group(meta.id);
    g.del.delete(meta.id);
    g.put.set(meta.id, meta);
  }
  for (const id of removedIds) {
    const g = group(id);
    g.put.delete(id);
    g.del.add(id);
  }
  await Promise.all([...groups].map(async ([key, { put, del }]) => {
    const stored = await store.get(key);
    // Rows in an older field order are read by their own names and written in the current one.
    const current = stored ? decodeBuckets([stored]) : [];
    const rows = [];
    for (const meta of current) {
      if (del.has(meta.id) || put.has(meta.id)) continue;
      rows.push(toRow(meta));
    }
    for (const meta of put.values()) rows.push(toRow(meta));
    store.put({ id: key, fields: META_FIELDS, rows });
  }));
}

/** Metadata of these page ids (those stored), read from their buckets: Map id -> metadata. */
export async function readMeta(store, ids) {
  const keys = [...new Set(ids.map(bucketOf))];
  const records = await Promise.all(keys.map((key) => store.get(key)));
  const wanted = new Set(ids);
  const found = new Map();
  for (const meta of decodeBuckets(records.filter(Boolean))) if (wanted.has(meta.id)) found.set(meta.id, meta);
  return found;
}
