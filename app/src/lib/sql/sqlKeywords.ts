/** Keywords offered by the completion provider, in the order they are suggested. */
export const SQL_KEYWORDS: readonly string[] = [
  'SELECT', 'FROM', 'WHERE', 'AND', 'OR', 'NOT', 'IN', 'LIKE', 'BETWEEN', 'ORDER BY',
  'GROUP BY', 'HAVING', 'LIMIT', 'OFFSET', 'JOIN', 'INNER JOIN', 'LEFT JOIN', 'RIGHT JOIN', 'FULL JOIN', 'CROSS JOIN',
  'ON', 'AS', 'DISTINCT', 'INSERT', 'INTO', 'VALUES', 'UPDATE', 'SET', 'DELETE', 'CREATE',
  'ALTER', 'DROP', 'TABLE', 'INDEX', 'VIEW', 'SCHEMA', 'DATABASE', 'IF', 'EXISTS', 'NULL',
  'TRUE', 'FALSE', 'IS', 'ASC', 'DESC', 'NULLS', 'FIRST', 'LAST', 'CASE', 'WHEN',
  'THEN', 'ELSE', 'END', 'CAST', 'COALESCE', 'UNION', 'ALL', 'EXCEPT', 'INTERSECT', 'WITH',
  'RECURSIVE', 'RETURNING', 'CONFLICT', 'DO', 'NOTHING', 'USING', 'NATURAL', 'OUTER', 'PRIMARY', 'KEY',
  'FOREIGN', 'REFERENCES', 'UNIQUE', 'CHECK', 'DEFAULT', 'CONSTRAINT', 'CASCADE',
];
