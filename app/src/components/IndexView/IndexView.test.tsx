import { describe, expect, it } from 'vitest';
import { render, screen } from '../../test-utils';
import { IndexView } from './IndexView';

describe('IndexView', () => {
  it.each([
    [{ isPrimary: true, isUnique: true }, 'Primary Key', 'Primary Key'],
    [{ isPrimary: false, isUnique: true }, 'Unique', 'Unique Index'],
    [{ isPrimary: false, isUnique: false }, null, 'Non-Unique Index'],
  ])('%j: badge %s, type %s', (flags, badge, kind) => {
    render(<IndexView schemaName="public" tableName="orders" indexName="ix" columns={['region', 'id']} {...flags} />);
    const badges = Array.from(document.querySelectorAll('.mantine-Badge-label')).map((el) => el.textContent);
    expect(badges).toEqual(badge === null ? [] : [badge]);
    expect(screen.getAllByText(kind).length).toBeGreaterThan(0);
  });

  it('lists the columns in index order with their positions, and counts them', () => {
    render(<IndexView schemaName="public" tableName="orders" indexName="ix" columns={['region', 'id']} isUnique={false} isPrimary={false} />);
    expect(screen.getAllByTestId('indexed-column').map((row) => row.textContent)).toEqual(['1region', '2id']);
    expect(screen.getByText('Column Count').nextSibling?.textContent).toBe('2');
    expect(screen.getByText('orders')).toBeInTheDocument();
  });
});
