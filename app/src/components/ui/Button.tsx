import { Button as MantineButton, type ButtonProps as MantineButtonProps } from '@mantine/core';
import type { ComponentPropsWithoutRef, ReactNode } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'danger' | 'ghost';

export interface ButtonProps
  extends Omit<ComponentPropsWithoutRef<'button'>, 'color'>,
    Pick<MantineButtonProps, 'size' | 'loading' | 'fullWidth' | 'disabled'> {
  variant?: ButtonVariant;
  icon?: ReactNode;
  iconPosition?: 'left' | 'right';
}

const MANTINE_VARIANT: Record<ButtonVariant, string> = {
  primary: 'filled',
  secondary: 'default',
  danger: 'filled',
  ghost: 'subtle',
};

export function Button({ variant = 'primary', size = 'md', icon, iconPosition = 'left', ...rest }: ButtonProps) {
  return (
    <MantineButton
      variant={MANTINE_VARIANT[variant]}
      color={variant === 'danger' ? 'red' : undefined}
      size={size}
      leftSection={iconPosition === 'left' ? icon : undefined}
      rightSection={iconPosition === 'right' ? icon : undefined}
      {...rest}
    />
  );
}
